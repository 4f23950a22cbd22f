#pragma once

#include "device/driver.h"
#include "device/printer.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class KVN;

// One attribute of a start tag: its name and its value with "&" already decoded, both
// UTF-8 bytes that stay valid only during the startElement() call.
struct KVNXmlAttribute
{
    QByteArrayView name;
    QByteArrayView value;
};

// The attributes of one start tag, those without a namespace prefix: a view on the
// reader's array, no copies.
class KVNXmlAttributes
{
public:
    KVNXmlAttributes() = default;
    KVNXmlAttributes(const KVNXmlAttribute *first, qsizetype count) : m_first(first), m_count(count)
    {
    }

    qsizetype size() const { return m_count; }
    const KVNXmlAttribute &at(qsizetype index) const { return m_first[index]; }
    // The value of the named attribute as text; null when the tag has no such attribute.
    QString value(QByteArrayView name) const;
    // The named attribute, or null.
    const KVNXmlAttribute *find(QByteArrayView name) const;

private:
    const KVNXmlAttribute *m_first = nullptr;
    qsizetype m_count = 0;
};

// Turns a device's XML reply into a device record with queues and drivers, a string
// list, a progress value, a response text or the device's error text. The reply is
// read element by element as it arrives (KVNXmlReader drives these calls); the
// grammar is that of "kvnxml" version 1.0 and "kvninfo" documents.
class KVNXmlHandler
{
    Q_DECLARE_TR_FUNCTIONS(KVNXmlHandler)
public:
    KVNXmlHandler();
    KVNXmlHandler(const KVNXmlHandler &) = delete;
    KVNXmlHandler &operator=(const KVNXmlHandler &) = delete;
    virtual ~KVNXmlHandler();

    // Returning false stops the parse with a fatal error. Names are the elements' local
    // names as UTF-8 bytes, compared without any conversion. characters() gets each run
    // of text between two tags whole, in one call.
    virtual bool startElement(QByteArrayView name, const KVNXmlAttributes &attributes);
    virtual bool endElement(QByteArrayView name);
    virtual bool characters(const QString &text);
    virtual QString errorString() const;
    virtual bool fatalError(qint64 line, qint64 column, const QString &message);
    // Resets for a new reply; the response text and progress keep their last values.
    virtual void clear();

    // The record of the reply (owned here), or null.
    KVN *record() const { return m_record.get(); }
    const QHash<QString, QString> &parameters() const { return m_parameters; }
    const QStringList &strings() const { return m_strings; }
    QList<Printer *> printers() const;
    QList<Driver *> drivers() const;
    int progress() const { return m_progress; }
    QString response() const { return m_response; }
    bool errorSeen() const { return m_errorSeen; }

private:
    enum class Context { None, Printer, Driver };

    // The text since the last start tag, joined.
    const QString &currentText();

    Context m_context = Context::None;
    std::unique_ptr<KVN> m_record;
    QString m_response;
    QStringList m_strings;
    QString m_errorText;
    QString m_currentText;
    QStringList m_moreText; // runs after the first one, joined when needed
    QString m_parameterName;
    int m_progress = 0;
    bool m_accepted = false;
    bool m_errorSeen = false;
    Printer m_currentPrinter;
    Driver m_currentDriver;
    QHash<QString, QString> m_parameters;
};
