#pragma once

#include "update/deviceversionlist.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Whether a device image from the update server (downloaded, or a file kept from before)
// may be installed: a valid software image header, the version the list gave, a major that
// suits every device it is meant for, and whole (the size and SHA-256 of the digest list
// when it names them, else the size its header gives).
class ImageCheck
{
    Q_DECLARE_TR_FUNCTIONS(ImageCheck)

public:
    // Empty when the file may be installed; otherwise why not.
    static QString problem(const QString &path, const DeviceVersionList::Image &listed,
                           const QStringList &deviceVersions);
};
