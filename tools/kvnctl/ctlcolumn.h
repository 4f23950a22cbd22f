#pragma once

#include <QString>

// One column of a subcommand's table: the result field it shows and its header.
// "host" and "result" (ok, or the error text) are the common fields.
struct CtlColumn
{
    QString field;
    QString header;
};
