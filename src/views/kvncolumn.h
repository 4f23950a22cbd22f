#pragma once

#include <QString>

// One column of the device tree: its layout as the user left it and as it is saved.
struct KVNColumn
{
    QString title;
    bool visible = true;
    int width = 100;
    int number = 0;   // fixed at creation
    int position = 0; // visual position in the header, as saved
    QString key;      // the device parameter the column shows
};
