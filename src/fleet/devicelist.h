#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

class QSettings;

// The devices the manager keeps, as the settings store holds them: each device's host and
// secure-connection flag, in order, never a password. The window and kvnctl read the list
// here, and only the window changes it.
//
// Two running copies of the program may share one settings file. Each copy therefore
// notes its own additions and removals in a journal and writes them by applying them to
// the list as it is stored at that moment, not its own view of the list: the other copy's
// changes stay. The writes run on a thread of their own (at thousands of devices reading
// and writing the settings file takes longer than a frame), one at a time and in order;
// the changes of one burst (hosts found by a search, several rows removed) are written
// once, when control returns to the event loop.
class DeviceList : public QObject
{
    Q_OBJECT
public:
    // One stored device. "passwd" and "cipher" are left by older versions only: they are
    // read, never written.
    struct Entry
    {
        QString host; // as stored, possibly empty or with blanks around it
        bool ssl = false;
        QString password;
        QByteArray cipher;
    };

    explicit DeviceList(QObject *parent = nullptr);
    // Writes what this copy noted and has not written yet, and waits for it.
    ~DeviceList() override;

    // The stored list, in stored order, entries without a host included. `settings` is at
    // its top level; nothing is written.
    static QList<Entry> read(QSettings &settings);
    // The stored list once this copy's writes under way have reached it.
    QList<Entry> load();

    // The journal: this copy added or removed a device. The write follows on its own.
    void noteAdded(const QString &host, bool ssl);
    void noteRemoved(const QString &host, bool ssl);
    // Writes the journal at once, in this thread, after the writes under way.
    void writeNow();

private:
    struct Change
    {
        QString host;
        bool ssl = false;
        bool removed = false;
    };

    void note(const Change &change);
    void startWrite();
    static void apply(const QList<Change> &changes);

    QList<Change> m_journal;
    QTimer m_burst; // gathers the changes of one burst into one write
    QThreadPool m_writer;
};
