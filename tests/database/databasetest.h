#pragma once

#include "base/eventlog.h"
#include "base/uihooks.h"
#include "device/printer.h"
#include "queues/database.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

// What the database tests share: the sqlite3 shell as an independent reader of the file,
// driver files with a valid header, and the warning boxes and event-log entries the
// database produced.
namespace DatabaseTest {

// The shell's standard output for `sql` on the database file; its error text, prefixed
// with "sqlite3 failed: ", when it fails.
inline QString sqlite(const QString &file, const QString &sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit ||
        shell.exitCode() != 0) {
        return QStringLiteral("sqlite3 failed: ") +
               QString::fromUtf8(shell.readAllStandardError() + shell.errorString().toUtf8());
    }
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// A driver file: magic, 32 filler bytes, time stamp, then `payload` (all of it cut to
// `size` bytes when `size` is given).
inline QByteArray driverFile(quint32 magic, quint32 stamp, const QByteArray &payload, int size = -1)
{
    QByteArray bytes(40, '\0');
    qToLittleEndian(magic, bytes.data());
    for (int i = 4; i < 36; ++i)
        bytes[i] = char(0xA0 + i);
    qToLittleEndian(stamp, bytes.data() + 36);
    bytes += payload;
    return size < 0 ? bytes : bytes.left(size);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline Printer queue(const QString &name, const QString &uri)
{
    Printer printer;
    printer.name = name;
    printer.uri = uri;
    return printer;
}

// A private folder per test function; the database directory "db" lies in it.
class Fixture
{
public:
    bool setUp()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_dir = m_root->path() + QStringLiteral("/db");
        return m_root->isValid();
    }
    void tearDown()
    {
        closeDatabase();
        QDir::setCurrent(m_startDirectory);
        m_root.reset();
    }

    QString root() const { return m_root->path(); }
    QString dir() const { return m_dir; }
    QString dbFile() const { return m_dir + QStringLiteral("/kvndb"); }
    QString sql(const QString &statement) const { return sqlite(dbFile(), statement); }

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_dir;
    const QString m_startDirectory = QDir::currentPath();
};

using Entry = QPair<int, QString>;

// Collects warning boxes (title and text) and event-log entries while it lives.
class Capture
{
public:
    Capture()
    {
        warnings().clear();
        entries().clear();
        UiHooks::setWarning([](QWidget *, const QString &title, const QString &text) {
            warnings().append({title, text});
        });
        EventLog::setSink([](int kind, const QString &text) { entries().append({kind, text}); });
    }
    ~Capture()
    {
        UiHooks::setWarning(nullptr);
        EventLog::setSink(nullptr);
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    static QList<QPair<QString, QString>> &warnings()
    {
        static QList<QPair<QString, QString>> list;
        return list;
    }
    static QList<Entry> &entries()
    {
        static QList<Entry> list;
        return list;
    }
};

} // namespace DatabaseTest
