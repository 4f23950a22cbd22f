/*
 * Parses a multipart body while it streams in: write() appends each chunk to one buffer, and
 * process() runs a state machine that consumes whatever it can already decide from the front.
 * After the preamble, AfterBoundary, Headers and Data follow one another for each part until a
 * closing boundary leads to Epilogue; an error leads to Failed. A part with a file name is passed
 * on to an UploadedPart, another one collects in m_currentValue and becomes a field when it ends.
 * finish() has to follow the last write(), since it turns a body without a closing boundary into
 * an error.
 */
#include "multipartsink.h"

#include "httpexchange.h"
#include "textdecoding.h"
#include "uploadedpart.h"

#include <cstring>

namespace {

constexpr qsizetype maxPartHeaders = 16 * 1024;
constexpr qsizetype maxPreamble = 64 * 1024;
constexpr qsizetype maxFieldValue = 64 * 1024;

// The value of a parameter such as name="binfile" in a Content-Disposition line.
QString dispositionParameter(const QByteArray &line, const QByteArray &parameter)
{
    // The lower-case copy serves only for searching; the value is cut from the line itself, at the
    // same offsets, so it keeps its case.
    const QByteArray lower = line.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(parameter + '=', at)) >= 0) {
        // "name=" must not match the end of "filename=".
        const bool startsWord = at == 0 || lower[at - 1] == ' ' || lower[at - 1] == ';';
        // Moves past the match even when it is rejected, or the loop would find it again for ever.
        // In 'filename="a.bin"; name="f"' the first "name=" follows an 'e' and is skipped, the
        // second follows a space and gives f.
        at += parameter.size() + 1;
        if (!startsWord)
            continue;
        if (at < line.size() && line[at] == '"') {
            // A value whose closing quote is missing runs to the end of the line.
            const qsizetype end = line.indexOf('"', at + 1);
            return decodeMixedText(end < 0 ? line.mid(at + 1) : line.mid(at + 1, end - at - 1));
        }
        const qsizetype end = line.indexOf(';', at);
        return decodeMixedText((end < 0 ? line.mid(at) : line.mid(at, end - at)).trimmed());
    }
    return QString();
}

} // namespace

// The line break before a boundary belongs to the delimiter, not to the payload, so a file does
// not gain two bytes at its end. The first boundary may open the body without one, which is why
// the preamble is searched for the shorter form.
MultipartSink::MultipartSink(const QByteArray &boundary, const QString &spoolDirectory)
    : m_dashBoundary("--" + boundary), m_delimiter("\r\n--" + boundary),
      m_spoolDirectory(spoolDirectory)
{
}

// Defined here because the header only forward-declares UploadedPart, and unique_ptr needs the
// complete type to delete it.
MultipartSink::~MultipartSink() = default;

QByteArray MultipartSink::boundaryFrom(const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    if (!lower.trimmed().startsWith("multipart/"))
        return QByteArray();
    const qsizetype at = lower.indexOf("boundary=");
    if (at < 0)
        return QByteArray();
    // Cut from the original header, not from the lower-case copy: boundaries are case-sensitive.
    // The 9 is the length of "boundary=".
    QByteArray boundary = contentType.mid(at + 9);
    const qsizetype end = boundary.indexOf(';');
    if (end >= 0)
        boundary.truncate(end);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    // The multipart standard allows a boundary at most 70 characters; a longer one is treated like
    // a missing one.
    return boundary.size() <= 70 ? boundary : QByteArray();
}

void MultipartSink::attachTo(HttpExchange *exchange, const QString &spoolDirectory)
{
    const QByteArray boundary = boundaryFrom(exchange->request().header("Content-Type"));
    if (!boundary.isEmpty())
        exchange->setBodySink(std::make_unique<MultipartSink>(boundary, spoolDirectory));
}

UploadedPart *MultipartSink::firstFile() const
{
    // The sink keeps ownership. A file is listed as soon as its part headers are read, so a result
    // here does not mean that the upload is whole; isComplete() tells that.
    return m_files.empty() ? nullptr : m_files.front().get();
}

void MultipartSink::write(const char *data, qsizetype size)
{
    // Bytes after the closing boundary or after an error are dropped, so the buffer does not grow
    // again.
    if (m_state == State::Failed || m_state == State::Epilogue)
        return;
    m_buffer.append(data, size);
    process(false);
}

void MultipartSink::finish()
{
    // With last set, a Data state that finds no delimiter leaves the remaining bytes in the
    // buffer, and the check below reports the upload as cut short.
    process(true);
    if (m_state != State::Epilogue && m_state != State::Failed)
        fail(QStringLiteral("the upload ends before its closing boundary"));
}

void MultipartSink::fail(const QString &error)
{
    m_state = State::Failed;
    m_error = error;
    m_buffer.clear();
    // A file in the middle of its data is finished too, though it stays in m_files.
    if (m_currentFile)
        m_currentFile->finish();
    m_currentFile = nullptr;
}

void MultipartSink::process(bool last)
{
    // Another round follows only when a state has consumed its input and the next one may be able
    // to go on. A state that needs more bytes leaves progress false and waits for the next chunk.
    bool progress = true;
    while (progress) {
        progress = false;
        switch (m_state) {
        case State::Preamble: {
            const qsizetype at = m_buffer.indexOf(m_dashBoundary);
            if (at < 0) {
                // The preamble stays in the buffer until a boundary turns up, so its size needs a
                // limit.
                if (m_buffer.size() > maxPreamble)
                    fail(QStringLiteral("no multipart boundary in the upload"));
                break;
            }
            m_buffer.remove(0, at + m_dashBoundary.size());
            m_state = State::AfterBoundary;
            progress = true;
            break;
        }
        case State::AfterBoundary: {
            // Blanks between the boundary and its line end are permitted and skipped.
            qsizetype at = 0;
            while (at < m_buffer.size() && (m_buffer[at] == ' ' || m_buffer[at] == '\t'))
                ++at;
            // Two bytes tell a closing "--" from the line break before another part, and they may
            // arrive in different chunks.
            if (m_buffer.size() - at < 2)
                break;
            if (m_buffer.mid(at, 2) == "--") {
                m_state = State::Epilogue;
                m_buffer.clear();
            } else if (m_buffer.mid(at, 2) == "\r\n") {
                m_buffer.remove(0, at + 2);
                m_state = State::Headers;
                progress = true;
            } else {
                fail(QStringLiteral("malformed multipart boundary line"));
            }
            break;
        }
        case State::Headers: {
            qsizetype end = -1;
            qsizetype skip = 0;
            // A part without headers starts with the blank line itself, so there is no double line
            // break to look for. Otherwise 30 bytes of headers give end 30 and skip 34.
            if (m_buffer.startsWith("\r\n")) {
                end = 0;
                skip = 2;
            } else if ((end = m_buffer.indexOf("\r\n\r\n")) >= 0) {
                skip = end + 4;
            }
            if (end < 0) {
                if (m_buffer.size() > maxPartHeaders)
                    fail(QStringLiteral("multipart part headers too long"));
                break;
            }
            startPart(m_buffer.left(end));
            m_buffer.remove(0, skip);
            m_state = State::Data;
            progress = true;
            break;
        }
        case State::Data: {
            // memmem is glibc's two-way search: the payload may be a gigabyte.
            const void *found = memmem(m_buffer.constData(), size_t(m_buffer.size()),
                                       m_delimiter.constData(), size_t(m_delimiter.size()));
            const qsizetype at =
                found ? static_cast<const char *>(found) - m_buffer.constData() : -1;
            if (at >= 0) {
                // emitData() removes the payload from the buffer, which puts the delimiter at its
                // front for the next line to remove.
                emitData(at);
                m_buffer.remove(0, m_delimiter.size());
                endPart();
                m_state = State::AfterBoundary;
                progress = true;
            } else if (!last) {
                // Keep what could be the start of a delimiter split across chunks.
                const qsizetype safe = m_buffer.size() - (m_delimiter.size() - 1);
                // With the boundary 8fzn2L the delimiter has 10 bytes, so the last 9 are held
                // back: of 1000 buffered bytes 991 go out. A buffer of 9 bytes or fewer waits.
                if (safe > 0)
                    emitData(safe);
            }
            break;
        }
        case State::Epilogue:
        case State::Failed:
            break;
        }
    }
}

void MultipartSink::startPart(const QByteArray &headers)
{
    QString name;
    QString fileName;
    bool hasFileName = false;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    for (const QByteArray &line : headers.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.toLower().startsWith("content-disposition:"))
            continue;
        name = dispositionParameter(trimmed, "name");
        // The presence of the parameter decides, not its value: a form's file input with nothing
        // chosen sends an empty file name and still counts as a file.
        hasFileName = trimmed.toLower().contains("filename=");
        fileName = dispositionParameter(trimmed, "filename");
    }
    if (hasFileName) {
        m_files.push_back(std::make_unique<UploadedPart>(name, fileName, m_spoolDirectory));
        m_currentFile = m_files.back().get();
    } else {
        m_currentFile = nullptr;
        m_currentField = name;
        m_currentValue.clear();
    }
}

// Gives the first size bytes of the buffer to the current part and removes them, so that callers
// find what follows at the front.
void MultipartSink::emitData(qsizetype size)
{
    if (m_currentFile)
        m_currentFile->write(m_buffer.constData(), size);
    else if (m_currentValue.size() + size <= maxFieldValue)
        m_currentValue.append(m_buffer.constData(), size);
    m_buffer.remove(0, size);
}

void MultipartSink::endPart()
{
    // A field is decoded only once it is whole, so a character split across two chunks is not
    // damaged. Of two fields with the same name the later one wins.
    if (m_currentFile)
        m_currentFile->finish();
    else
        m_fields.insert(m_currentField, decodeMixedText(m_currentValue));
    m_currentFile = nullptr;
}
