#include "device/kvnxmlhandler.h"

#include "device/kvn.h"

#include <QXmlStreamAttributes>

namespace {
inline bool is(QStringView name, const char *literal)
{
    return name == QLatin1String(literal);
}
} // namespace

KVNXmlHandler::KVNXmlHandler() = default;

KVNXmlHandler::~KVNXmlHandler()
{
    delete m_record;
}

bool KVNXmlHandler::startElement(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (is(name, "kvnxml")) {
        const QStringView version = attributes.value(QLatin1String("version"));
        if (version.isEmpty() || version == QLatin1String("1.0")) {
            m_accepted = true;
            return true;
        }
        m_errorText = tr("The file is not an KVN XML version 1.0 file.");
        return false;
    }
    if (!m_accepted) {
        if (!is(name, "kvninfo"))
            return false;
        m_accepted = true;
    }

    if (is(name, "param")) {
        m_parameterName = attributes.value(QLatin1String("name")).toString();
    } else if (is(name, "printer")) {
        m_currentPrinter.clear();
        m_context = Context::Printer;
    } else if (is(name, "driver")) {
        m_currentDriver.clear();
        m_context = Context::Driver;
    } else if (is(name, "kvninfo")) {
        delete m_record;
        m_record = new KVN(attributes.value(QLatin1String("name")).toString());
        m_parameters.clear();
    }
    m_currentText.clear();
    return true;
}

bool KVNXmlHandler::characters(QStringView text)
{
    m_currentText.append(text);
    return true;
}

bool KVNXmlHandler::endElement(QStringView name)
{
    if (is(name, "error")) {
        m_errorSeen = true;
        m_errorText = m_currentText;
    } else if (is(name, "param")) {
        if (m_parameterName.isEmpty())
            return true;
        switch (m_context) {
        case Context::Printer:
            m_currentPrinter.setParam(m_parameterName, m_currentText);
            break;
        case Context::Driver:
            m_currentDriver.setParam(m_parameterName, m_currentText);
            break;
        case Context::None:
            m_parameters.insert(m_parameterName, m_currentText);
            break;
        }
    } else if (is(name, "progress")) {
        bool ok = false;
        m_progress = m_currentText.toInt(&ok);
        if (!ok)
            m_progress = 0;
    } else if (is(name, "printer")) {
        if (m_record == nullptr)
            m_record = new KVN(QString());
        m_record->addPrinter(m_currentPrinter);
        m_context = Context::None;
    } else if (is(name, "driver")) {
        if (m_record == nullptr)
            m_record = new KVN(QString());
        m_record->addDriver(m_currentDriver);
        m_context = Context::None;
    } else if (is(name, "response")) {
        m_response = m_currentText;
    } else if (is(name, "kvninfo")) {
        if (m_record != nullptr)
            m_record->setValues(m_parameters);
    } else if (is(name, "string") || is(name, "file")) {
        if (m_context == Context::Driver)
            m_currentDriver.files.append(m_currentText);
        else if (is(name, "string"))
            m_strings.append(m_currentText);
    } else if (is(name, "data")) {
        if (m_context == Context::Printer)
            m_currentPrinter.data = m_currentText;
        else if (m_context == Context::Driver)
            m_currentDriver.data = m_currentText;
    } else if (is(name, "secdesc")) {
        if (m_context == Context::Printer)
            m_currentPrinter.secdesc = m_currentText;
    } else if (is(name, "init")) {
        if (m_context == Context::Driver)
            m_currentDriver.init = m_currentText;
    }
    return true;
}

QString KVNXmlHandler::errorString() const
{
    return m_errorText;
}

bool KVNXmlHandler::fatalError(qint64 line, qint64 column, const QString &message)
{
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
    m_parameterName.clear();
    delete m_record;
    m_record = nullptr;
}

QList<Printer *> KVNXmlHandler::printers() const
{
    return m_record ? m_record->printers() : QList<Printer *>();
}

QList<Driver *> KVNXmlHandler::drivers() const
{
    return m_record ? m_record->drivers() : QList<Driver *>();
}
