#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The authenticity check of a downloaded manager installer: the maker signs the whole
// installer file with Ed25519 and publishes the raw 64-byte signature beside it (".sig").
// The file's exact bytes must verify against one of the trusted public keys: the maker's
// key, built into the program, and the PEM files the setting "UpdateServer/keys" adds.
class InstallerVerifier
{
public:
    // True when the file's bytes verify against one of the keys; otherwise false with the
    // reason in error.
    static bool verify(const QString &path, const QByteArray &signature,
                       const QList<QByteArray> &publicKeysPem, QString *error);
    // The built-in key and the keys of the setting (files that cannot be read are skipped).
    static QList<QByteArray> trustedKeys();

    static const char *const builtInKeyResource;
    static constexpr int signatureSize = 64;
};
