#pragma once

#include <QHostAddress>
#include <QString>

class Server;

// A scan range as given on the command line: "a.b.c.d-e.f.g.h", CIDR "a.b.c.d/n", or one
// address ("a.b.c.d", "a.b.c.d/32", "a.b.c.d-a.b.c.d").
class CtlScanRange
{
public:
    // false and *error when the text is none of the forms, goes downwards, or holds no
    // address the discovery asks (it skips those ending in .0 and .255).
    bool parse(const QString &text, QString *error);

    QHostAddress from() const { return m_from; }
    QHostAddress to() const { return m_to; }
    // The addresses the discovery asks in the range.
    quint32 count() const;
    // Hands the range to the discovery engine.
    void addTo(Server &server) const;

private:
    bool isSingle() const { return m_from == m_to; }

    QHostAddress m_from;
    QHostAddress m_to;
};
