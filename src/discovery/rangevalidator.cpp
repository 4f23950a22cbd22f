#include "discovery/rangevalidator.h"

#include <QStringList>

RangeValidator::RangeValidator(QObject *parent) : QValidator(parent) {}

QValidator::State RangeValidator::validate(QString &input, int &pos) const
{
    const QStringList parts = input.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return Invalid;

    // The end positions of the four three-digit octets in the masked text.
    static const int octetEnd[4] = {3, 7, 11, 15};
    for (int i = 0; i < 4; ++i) {
        // Text that is not a number reads as 0, like a blank octet.
        const int value = parts.at(i).toInt();
        const bool wrong = i == 0 ? value < 1 || value > 254 : value < 0 || value > 255;
        if (wrong)
            return pos < octetEnd[i] ? Intermediate : Invalid;
    }
    return Acceptable;
}
