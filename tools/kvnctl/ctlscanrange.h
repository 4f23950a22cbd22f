#pragma once

#include <QHostAddress>
#include <QString>

// A scan range as given on the command line: "a.b.c.d-e.f.g.h" or CIDR "a.b.c.d/n".
class CtlScanRange
{
public:
    // false and *error when the text is neither form, or names fewer than two addresses.
    bool parse(const QString &text, QString *error);

    QHostAddress from() const { return m_from; }
    QHostAddress to() const { return m_to; }

private:
    QHostAddress m_from;
    QHostAddress m_to;
};
