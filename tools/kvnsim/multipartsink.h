#pragma once

#include "bodysink.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

class HttpExchange;
class UploadedPart;

// Reads a multipart/form-data body while it streams in, never holding more of it than
// one network chunk and a boundary's length. Files go to UploadedPart; plain fields are
// kept as text.
class MultipartSink : public BodySink
{
public:
    MultipartSink(const QByteArray &boundary, const QString &spoolDirectory);
    ~MultipartSink() override;

    void write(const char *data, qsizetype size) override;
    void finish() override;

    // A closing boundary was seen and nothing was malformed.
    bool isComplete() const { return m_state == State::Epilogue; }
    QString errorText() const { return m_error; }
    UploadedPart *firstFile() const;
    QString field(const QString &name) const { return m_fields.value(name); }

    // The boundary of a Content-Type such as "multipart/form-data, boundary=8fzn2L";
    // empty when the type is not multipart.
    static QByteArray boundaryFrom(const QByteArray &contentType);
    // Makes a multipart request stream into a new sink; other requests keep theirs.
    static void attachTo(HttpExchange *exchange, const QString &spoolDirectory);

private:
    enum class State { Preamble, AfterBoundary, Headers, Data, Epilogue, Failed };

    void process(bool last);
    void fail(const QString &error);
    void startPart(const QByteArray &headers);
    void emitData(qsizetype size);
    void endPart();

    QByteArray m_dashBoundary; // "--" boundary
    QByteArray m_delimiter;    // CRLF "--" boundary
    QString m_spoolDirectory;
    State m_state = State::Preamble;
    QString m_error;
    QByteArray m_buffer;
    std::vector<std::unique_ptr<UploadedPart>> m_files;
    UploadedPart *m_currentFile = nullptr;
    QString m_currentField;
    QByteArray m_currentValue;
    QMap<QString, QString> m_fields;
};
