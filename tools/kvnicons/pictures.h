#pragma once

#include <QImage>
#include <vector>

// One picture the program ships as a Qt resource: where it goes below the output
// directory, the image format it is written in, and the function that draws it.
struct Picture
{
    const char *path;
    const char *format;
    QImage (*draw)();
};

// Every picture, in the order they are written. Needs a QGuiApplication (text drawing).
const std::vector<Picture> &allPictures();

// The program's icon, size by size pixels (the window icon is the 64-pixel one).
QImage drawApplicationIcon(int size);
