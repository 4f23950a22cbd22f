/*
 * Holds one Ed25519 key through OpenSSL's EVP interface and signs whole buffers with it.
 * loadPrivateKey() or generate() must succeed first; until then sign() and the PEM methods return
 * an empty array. Both replace the present key only when the new one is ready, so a failed call
 * keeps the old one. The key is freed by hand, the other OpenSSL objects by unique_ptr on each way
 * out.
 */
#include "updatesigner.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

QByteArray bioContents(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the bytes, because the memory belongs to the BIO and goes away with it.
    return QByteArray(data, int(size));
}

} // namespace

UpdateSigner::~UpdateSigner()
{
    EVP_PKEY_free(m_key);
}

QString UpdateSigner::openSslError()
{
    char text[256] = {};
    // Takes the oldest error off OpenSSL's queue, so a second call would report the next one.
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    return QString::fromLatin1(text);
}

bool UpdateSigner::loadPrivateKey(const QString &pemPath, QString *error)
{
    QFile file(pemPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(pemPath, file.errorString());
        return false;
    }
    const QByteArray pem = file.readAll();
    // The BIO reads pem in place without a copy, so pem must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  &BIO_free);
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (!key) {
        *error = QStringLiteral("%1 holds no private key: %2").arg(pemPath, openSslError());
        return false;
    }
    // A PEM file can hold other key types, such as RSA, but sign() is written for Ed25519. The
    // refused key is not stored yet and has to be freed here.
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        *error = QStringLiteral("%1 is not an Ed25519 key").arg(pemPath);
        return false;
    }
    // Freeing null does nothing, so the first load needs no special case.
    EVP_PKEY_free(m_key);
    m_key = key;
    return true;
}

bool UpdateSigner::generate(QString *error)
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) {
        *error = QStringLiteral("cannot make an Ed25519 key: %1").arg(openSslError());
        return false;
    }
    EVP_PKEY_free(m_key);
    m_key = key;
    return true;
}

QByteArray UpdateSigner::publicKeyPem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!m_key || PEM_write_bio_PUBKEY(bio.get(), m_key) != 1)
        return QByteArray();
    return bioContents(bio.get());
}

QByteArray UpdateSigner::privateKeyPem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher and no passphrase are given, so the PEM text comes out unencrypted.
    if (!m_key ||
        PEM_write_bio_PrivateKey(bio.get(), m_key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return QByteArray();
    return bioContents(bio.get());
}

QByteArray UpdateSigner::sign(const QByteArray &data) const
{
    if (!m_key)
        return QByteArray();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // Ed25519 hashes internally: no digest is named, and it signs in one shot.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key) != 1)
        return QByteArray();
    size_t length = 0;
    const auto *input = reinterpret_cast<const unsigned char *>(data.constData());
    // Without an output buffer this only asks for the length, 64 bytes for Ed25519; the second
    // call signs.
    if (EVP_DigestSign(context.get(), nullptr, &length, input, size_t(data.size())) != 1)
        return QByteArray();
    QByteArray signature(qsizetype(length), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       input, size_t(data.size())) != 1)
        return QByteArray();
    signature.truncate(qsizetype(length));
    return signature;
}
