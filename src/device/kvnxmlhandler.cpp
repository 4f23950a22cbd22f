/*
 * Sorts the elements of a device's reply into results as their tags arrive. A start tag checks the
 * root, opens a queue, a driver or a new record, and drops the text held so far; the text runs
 * then gather, and the end tag stores them where the element's name and the open context say.
 * Queues and drivers are built in members and handed to the record when they close. clear() must
 * run between replies, or the accepted root, strings and error flag of the last one carry over.
 */
#include "device/kvnxmlhandler.h"

#include "device/kvn.h"
#include "device/recenttexts.h"

#include <cstring>

namespace {
// Inline, with the length known at compile time: this runs for every tag of a reply.
template <std::size_t N> inline bool is(QByteArrayView name, const char (&literal)[N])
{
    // N counts the literal's closing zero: "param" has N = 6 and compares 5 bytes. Sizes are
    // compared first, so memcmp never reads past a shorter name.
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}
} // namespace

const KVNXmlAttribute *KVNXmlAttributes::find(QByteArrayView name) const
{
    for (qsizetype i = 0; i < m_count; ++i) {
        if (m_first[i].name == name)
            return m_first + i;
    }
    return nullptr;
}

QString KVNXmlAttributes::value(QByteArrayView name) const
{
    const KVNXmlAttribute *attribute = find(name);
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

KVNXmlHandler::KVNXmlHandler() = default;

// Defined here because the header only declares KVN, and unique_ptr needs the whole type to delete
// it.
KVNXmlHandler::~KVNXmlHandler() = default;

bool KVNXmlHandler::startElement(QByteArrayView name, const KVNXmlAttributes &attributes)
{
    if (is(name, "kvnxml")) {
        const QString version = attributes.value("version");
        // A missing version passes like "1.0"; "1.1" is refused.
        if (version.isEmpty() || version == QLatin1String("1.0")) {
            m_accepted = true;
            return true;
        }
        m_errorText = tr("The file is not an KVN XML version 1.0 file.");
        return false;
    }
    // Until a root is accepted, only "kvninfo" may stand in for "kvnxml". The error text is still
    // empty here, so the reader words the message itself.
    if (!m_accepted) {
        if (!is(name, "kvninfo"))
            return false;
        m_accepted = true;
    }

    if (is(name, "param")) {
        const KVNXmlAttribute *parameterName = attributes.find("name");
        // Without a name attribute this resets the name, and endElement() then skips the value
        // instead of storing it under the previous one.
        m_parameterName =
            parameterName ? RecentTexts::names().text(parameterName->value) : QString();
    } else if (is(name, "printer")) {
        m_currentPrinter.clear();
        m_context = Context::Printer;
    } else if (is(name, "driver")) {
        m_currentDriver.clear();
        m_context = Context::Driver;
    } else if (is(name, "kvninfo")) {
        m_record = std::make_unique<KVN>(attributes.value("name"));
        m_parameters.clear();
    }
    // Text before a child is lost to its parent, text after it is not: in "<a>x<b>y</b>z</a>", b
    // ends with "y" and a with "yz".
    m_currentText.clear();
    m_moreText.clear();
    return true;
}

bool KVNXmlHandler::characters(const QString &text)
{
    // The run is shared, not copied into a growing buffer: stored texts keep no spare
    // capacity. Text after a child's end tag (mostly white space nobody reads) is kept
    // apart, so that the child's text is not copied unless an element wants both.
    if (m_currentText.isEmpty())
        m_currentText = text;
    else
        m_moreText.append(text);
    return true;
}

const QString &KVNXmlHandler::currentText()
{
    if (!m_moreText.isEmpty()) {
        m_moreText.prepend(m_currentText);
        // The joined text becomes the first run, so a second call returns the same without joining
        // again.
        m_currentText = m_moreText.join(QString());
        m_moreText.clear();
    }
    return m_currentText;
}

bool KVNXmlHandler::endElement(QByteArrayView name)
{
    if (is(name, "error")) {
        // The parse goes on after a device's error; callers learn of it from errorSeen().
        m_errorSeen = true;
        m_errorText = currentText();
    } else if (is(name, "param")) {
        if (m_parameterName.isEmpty())
            return true;
        switch (m_context) {
        case Context::Printer:
            m_currentPrinter.setParam(m_parameterName, currentText());
            break;
        case Context::Driver:
            m_currentDriver.setParam(m_parameterName, currentText());
            break;
        case Context::None:
            // A repeated name keeps its last value.
            m_parameters.insert(m_parameterName, currentText());
            break;
        }
    } else if (is(name, "progress")) {
        bool ok = false;
        m_progress = currentText().toInt(&ok);
        if (!ok)
            m_progress = 0;
    } else if (is(name, "printer")) {
        // A queue may come without an enclosing "kvninfo"; the record is then made on demand.
        if (m_record == nullptr)
            m_record = std::make_unique<KVN>();
        m_record->addPrinter(m_currentPrinter);
        m_context = Context::None;
    } else if (is(name, "driver")) {
        if (m_record == nullptr)
            m_record = std::make_unique<KVN>();
        m_record->addDriver(m_currentDriver);
        m_context = Context::None;
    } else if (is(name, "response")) {
        m_response = currentText();
    } else if (is(name, "kvninfo")) {
        // Handed over only now, when the parameters between the tags have all been gathered.
        if (m_record != nullptr)
            m_record->setValues(m_parameters);
    } else if (is(name, "string") || is(name, "file")) {
        // Outside a driver, a "file" is dropped, while a "string" joins the general list.
        if (m_context == Context::Driver)
            m_currentDriver.files.append(currentText());
        else if (is(name, "string"))
            m_strings.append(currentText());
    } else if (is(name, "data")) {
        if (m_context == Context::Printer)
            m_currentPrinter.data = currentText();
        else if (m_context == Context::Driver)
            m_currentDriver.data = currentText();
    } else if (is(name, "secdesc")) {
        if (m_context == Context::Printer)
            m_currentPrinter.secdesc = currentText();
    } else if (is(name, "init")) {
        if (m_context == Context::Driver)
            m_currentDriver.init = currentText();
    }
    return true;
}

QString KVNXmlHandler::errorString() const
{
    return m_errorText;
}

bool KVNXmlHandler::fatalError(qint64 line, qint64 column, const QString &message)
{
    // The message goes in last, so a "%1" inside it is not taken for a placeholder.
    m_errorText = tr("Parse error at line %1, column %2:\n%3").arg(line).arg(column).arg(message);
    return false;
}

void KVNXmlHandler::clear()
{
    m_context = Context::None;
    m_accepted = false;
    m_errorSeen = false;
    m_parameters.clear();
    m_strings.clear();
    m_errorText.clear();
    m_currentText.clear();
    m_moreText.clear();
    m_parameterName.clear();
    // Destroys the record: a pointer obtained from record() must not be used after this.
    m_record.reset();
}

QList<Printer *> KVNXmlHandler::printers() const
{
    return m_record ? m_record->printers() : QList<Printer *>();
}

QList<Driver *> KVNXmlHandler::drivers() const
{
    return m_record ? m_record->drivers() : QList<Driver *>();
}
