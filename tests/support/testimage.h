#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Software image files for the installation tests, and the digest of the upload body that
// carries one, to compare with the "sha256" kvnsim records for the upload.

// Writes an image file from the documented header layout: "KVNI", the kind, the payload
// size at 12, major/minor/patch at 32/36/40 (big-endian words), then a payload of
// payloadSize bytes that is not all zeros. A failed write fails the running test.
void writeImage(const QString &path, const QByteArray &kind, quint32 major, quint32 minor,
                quint32 patch, qint64 payloadSize);

// The digest of the body the installation sends: boundary line, disposition with the body
// file's own name, transfer encoding, empty line, the image, closing boundary. An image
// that cannot be read gives a text that matches no digest.
QString expectedDigest(const QByteArray &fileName, const QString &imagePath);
