#pragma once

#include "peertool.h"
#include "queues/database.h"
#include "simfleet.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtTest>

// What the queue tests share: a source device with queues and drivers worth copying (names
// with "&", "<", ":" and letters outside ISO 8859-1, a driver file shared by two drivers,
// one missing and one broken), curl as the independent reader of a device's driver files,
// and the database's own tables read back.
namespace QueueTest {

inline QJsonObject queue(const QString &name, const QString &driver)
{
    return QJsonObject{{"name", name},
                       {"printer-info", name + " & info"},
                       {"printer-location", "Floor <2>"},
                       {"device-uri", "socket://192.0.2.10:9100"},
                       {"driver", driver},
                       {"raw-port", "9100"},
                       {"thinprint-id", "7"},
                       {"thinprint-class", "tp"},
                       {"thinprint-driver", driver},
                       {"data", "AAEC"},
                       {"secdesc", "O:BAG:DU"}};
}

inline QJsonObject driver(const QString &name, const QString &environment, const QStringList &files)
{
    return QJsonObject{{"name", name},
                       {"version", "3"},
                       {"environment", environment},
                       {"files", QJsonArray::fromStringList(files)},
                       {"data", "d-" + name},
                       {"init", "i-" + name}};
}

inline QJsonObject file(const QString &name, int size, qint64 magic = 0xDEAD0010)
{
    return QJsonObject{{"name", name}, {"time", 1700000000}, {"size", size}, {"magic", magic}};
}

// The source device: four queues, four drivers. "Gone" needs a file the device does not
// have; "Broken" one whose header is not a driver file's.
inline QJsonObject sourceDevice(const QString &swversion = QStringLiteral("16.1.5"))
{
    return QJsonObject{
        {"swversion", swversion},
        {"printers",
         QJsonArray{queue("Q1", "Laser 5"), queue("R&D west", "Laser 5"),
                    queue(QStringLiteral("B\u00fcro \u4e2d"), "Color: A&B"), queue("Q4", "Gone")}},
        {"drivers", QJsonArray{driver("Laser 5", "Windows NT x86", {"laser.dll", "common.hlp"}),
                               driver("Color: A&B", "Windows x64", {"color.dll", "common.hlp"}),
                               driver("Gone", "Windows NT x86", {"absent.dll"}),
                               driver("Broken", "Windows NT x86", {"broken.dll"})}},
        {"files", QJsonArray{file("laser.dll", 300000), file("common.hlp", 5000),
                             file("color.dll", 120000), file("broken.dll", 2000, 0x1234)}},
    };
}

// What curl gets for the device's driver file (the independent view of its bytes); the
// password is the one the test fleets use.
inline QByteArray deviceFile(const QString &host, const QString &name)
{
    const PeerToolResult result =
        PeerTool::run(QStringLiteral("curl"),
                      {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("-u"),
                       QStringLiteral("admin:secret"),
                       QStringLiteral("http://%1/binary/getfile?fn=%2")
                           .arg(host, QString::fromLatin1(QUrl::toPercentEncoding(name)))});
    return result.exitCode == 0 ? result.out : QByteArray("curl failed: ") + result.err;
}

// name -> the stored copy's bytes, from the files table.
inline QMap<QString, QByteArray> storedFiles()
{
    QMap<QString, QByteArray> files;
    QSqlQuery query(QStringLiteral("SELECT name, filename FROM files"));
    while (query.next()) {
        QFile copy(QDir(databaseDirectory()).filePath("files/" + query.value(1).toString()));
        files.insert(query.value(0).toString(),
                     copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray("unreadable"));
    }
    return files;
}

// "name@source" per stored queue and "name/environment" per stored driver, sorted.
inline QStringList storedRecords()
{
    QStringList records;
    const std::unique_ptr<KVN> content = loadDatabase();
    if (!content)
        return {"loadDatabase failed: " + lastDatabaseError()};
    for (const Printer *printer : content->printers())
        records << printer->name + '@' + printer->source;
    for (const Driver *driver : content->drivers())
        records << driver->name + '/' + driver->environment;
    records.sort();
    return records;
}

// Ticks every queue and driver in the selection dialog and saves.
inline void pickAll(QWidget *widget)
{
    auto *dialog = qobject_cast<QDialog *>(widget);
    QVERIFY(dialog);
    dialog->findChild<QCheckBox *>("cbSelectAllDrivers")->click();
    dialog->findChild<QCheckBox *>("cbSelectAllPrinters")->click();
    dialog->accept();
}

// Downloads left behind anywhere they could be.
inline QStringList leftovers()
{
    QStringList found;
    for (const QString &directory : {databaseDirectory(), QDir::currentPath()}) {
        for (const QString &name : QDir(directory).entryList({"__DRIV*"}, QDir::Files))
            found << directory + '/' + name;
    }
    return found;
}

} // namespace QueueTest
