#pragma once

#include <QByteArray>
#include <QString>

struct DriverRecord;
struct QueueRecord;

// Writes a device's XML reply: a "kvnxml" version 1.0 document with "kvninfo", "param",
// "printer", "driver", "string", "response" and "error" elements, in UTF-8.
// Texts are written as the devices write them: an ampersand stays bare (the manager
// reads every "&" literally), and "<" is the one character written as a reference,
// since it cannot stand in element text at all.
class KvnXmlWriter
{
public:
    KvnXmlWriter();

    void beginInfo(const QString &name, int type);
    void endInfo();
    void param(const QString &name, const QString &value);
    void printer(const QueueRecord &printer);
    void driver(const DriverRecord &driver);
    void string(const QString &text);
    void response(const QString &text);
    void error(const QString &text);

    QByteArray finish();

    // The XML declaration every reply starts with.
    static QByteArray declaration();
    static QByteArray escapeText(const QString &text);
    static QByteArray escapeAttribute(const QString &text);

private:
    QByteArray m_document;
};
