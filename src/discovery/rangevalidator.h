#pragma once

#include <QValidator>

// Checks one masked IPv4 address while it is typed ("000.000.000.000"). A wrong octet is
// tolerated (Intermediate) while the cursor is still in or before it; the first octet
// must be 1 to 254, the others 0 to 255.
class RangeValidator : public QValidator
{
    Q_OBJECT
public:
    explicit RangeValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};
