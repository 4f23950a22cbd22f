#pragma once

#include <QByteArray>
#include <QString>

class QTemporaryDir;

// Writes bytes to a file in the test's temporary directory and returns its path.
QString writeScratchFile(const QTemporaryDir &directory, const QString &name,
                         const QByteArray &bytes);
