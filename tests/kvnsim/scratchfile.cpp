/*
 * Creates or overwrites a file in the given directory and returns its path, whether or not it
 * could be opened.
 */
#include "scratchfile.h"

#include <QFile>
#include <QTemporaryDir>

QString writeScratchFile(const QTemporaryDir &directory, const QString &name,
                         const QByteArray &bytes)
{
    const QString path = directory.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}
