#pragma once

#include "queues/driver.h"
#include "queues/printer.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class KVN;
class QXmlStreamAttributes;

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

    // Returning false stops the parse with a fatal error.
    virtual bool startElement(QStringView name, const QXmlStreamAttributes &attributes);
    virtual bool endElement(QStringView name);
    virtual bool characters(QStringView text);
    virtual QString errorString() const;
    virtual bool fatalError(qint64 line, qint64 column, const QString &message);
    // Resets for a new reply; the response text and progress keep their last values.
    virtual void clear();

    // The record of the reply (owned here), or null.
    KVN *record() const { return m_record; }
    const QHash<QString, QString> &parameters() const { return m_parameters; }
    const QStringList &strings() const { return m_strings; }
    QList<Printer *> printers() const;
    QList<Driver *> drivers() const;
    int progress() const { return m_progress; }
    QString response() const { return m_response; }
    bool errorSeen() const { return m_errorSeen; }

private:
    enum class Context { None, Printer, Driver };

    Context m_context = Context::None;
    KVN *m_record = nullptr;
    QString m_response;
    QStringList m_strings;
    QString m_errorText;
    QString m_currentText;
    QString m_parameterName;
    int m_progress = 0;
    bool m_accepted = false;
    bool m_errorSeen = false;
    Printer m_currentPrinter;
    Driver m_currentDriver;
    QHash<QString, QString> m_parameters;
};
