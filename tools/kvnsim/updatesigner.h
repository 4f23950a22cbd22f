#pragma once

#include <QByteArray>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

// The maker's signing key for the manager installer: an Ed25519 key (OpenSSL
// libcrypto), loaded from a PEM file or made up for the run. The detached signature is
// the raw 64-byte Ed25519 signature of the whole installer file.
class UpdateSigner
{
public:
    UpdateSigner() = default;
    ~UpdateSigner();
    UpdateSigner(const UpdateSigner &) = delete;
    UpdateSigner &operator=(const UpdateSigner &) = delete;

    bool loadPrivateKey(const QString &pemPath, QString *error);
    bool generate(QString *error);
    bool isReady() const { return m_key != nullptr; }

    QByteArray publicKeyPem() const;
    QByteArray privateKeyPem() const;
    QByteArray sign(const QByteArray &data) const;

private:
    static QString openSslError();

    EVP_PKEY *m_key = nullptr;
};
