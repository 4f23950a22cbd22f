#include "device/downloadfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

const QString DownloadFile::temporarySuffix = QStringLiteral(".part");

namespace {

// Unique per download, so that two downloads of one image (two running copies of the
// program) never write into the same file.
QString temporaryName(const QString &target)
{
    return QStringLiteral("%1.%2%3")
        .arg(target)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(DownloadFile::temporarySuffix);
}

} // namespace

DownloadFile::DownloadFile(const QString &target, QObject *parent)
    : QFile(temporaryName(target), parent), m_target(target)
{
}

DownloadFile::~DownloadFile()
{
    if (!m_committed)
        discard();
}

bool DownloadFile::commit()
{
    if (isOpen())
        close();
    // rename() replaces an older copy in one step: there is never a moment without one.
    if (std::rename(QFile::encodeName(fileName()).constData(),
                    QFile::encodeName(m_target).constData()) != 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        const QString reason = errorString();
        discard();
        setErrorString(reason);
        return false;
    }
    m_committed = true;
    return true;
}

void DownloadFile::discard()
{
    if (isOpen())
        close();
    QFile::remove(fileName());
}

int DownloadFile::removeLeftovers(const QString &directory)
{
    QDir folder(directory);
    int removed = 0;
    const QStringList names = folder.entryList({QLatin1Char('*') + temporarySuffix},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        removed += folder.remove(name) ? 1 : 0;
    return removed;
}
