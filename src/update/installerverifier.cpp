/*
 * Checks an installer against a detached Ed25519 signature with OpenSSL. trustedKeys() gathers the
 * PEM texts of the built-in key and the configured extra files, and verify() tries them until one
 * matches. Keys that cannot be read or parsed are passed over, so having no usable key ends as a
 * failed verification. Each failure writes through the error pointer, which therefore must not be
 * null.
 */
#include "update/installerverifier.h"

#include "base/debuglog.h"
#include "update/updatesite.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

const char *const InstallerVerifier::builtInKeyResource = ":/keys/maker-ed25519.pem";

namespace {

// These deleters let unique_ptr free the OpenSSL objects on every early return.
struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};

std::unique_ptr<EVP_PKEY, KeyDeleter> readPublicKey(const QByteArray &pem)
{
    // The BIO reads from pem's own memory without copying it, so pem has to outlive it.
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Other key types are refused, because verifiesWith() is written for Ed25519 alone.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

bool verifiesWith(EVP_PKEY *key, const QByteArray &data, const QByteArray &signature)
{
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    // Only 1 means a match. Errors can be negative, so a plain truth test would take them for
    // success.
    return EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
               size_t(data.size())) == 1;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("InstallerVerifier", text);
}

} // namespace

bool InstallerVerifier::verify(const QString &path, const QByteArray &signature,
                               const QList<QByteArray> &publicKeysPem, QString *error)
{
    // Tested first, so that a missing signature gets its own message and the file is not read for
    // nothing.
    if (signature.size() != signatureSize) {
        *error = tr("The installer has no valid signature.");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("The installer cannot be read: %1").arg(file.errorString());
        return false;
    }
    // Read whole, because Ed25519 is verified here in one call over the complete data.
    const QByteArray data = file.readAll();
    for (const QByteArray &pem : publicKeysPem) {
        const auto key = readPublicKey(pem);
        if (key && verifiesWith(key.get(), data, signature)) {
            debugLog(1, "<15>installer signature verified: %s\n", qPrintable(path));
            return true;
        }
    }
    *error = tr("The installer's signature does not match: it may have been altered.");
    debugLog(1, "<15>installer signature FAILED: %s\n", qPrintable(path));
    return false;
}

QList<QByteArray> InstallerVerifier::trustedKeys()
{
    QList<QByteArray> keys;
    const QStringList files =
        QStringList(QLatin1String(builtInKeyResource)) + UpdateSite::extraKeyFiles();
    for (const QString &name : files) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            keys << file.readAll();
        else
            debugLog(1, "<15>key file not readable: %s\n", qPrintable(name));
    }
    return keys;
}
