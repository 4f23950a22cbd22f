#pragma once

#include <QByteArray>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// SHA-256 through OpenSSL, which uses the processor's SHA instructions: request bodies
// of a gigabyte are hashed as they stream in, several times faster than QCryptographicHash.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void reset();
    void addData(const char *data, qsizetype size);
    // Hex digest of what was added since the last reset; the hash starts afresh.
    QByteArray hexResult();

private:
    EVP_MD_CTX *m_context;
};
