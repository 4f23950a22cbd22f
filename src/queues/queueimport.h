#pragma once

#include "device/driver.h"
#include "device/printer.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class KVNRequest;
class QTemporaryFile;

// Copies chosen queues and drivers of one device, with the driver files they need, into the
// local database: the queues asked for, then the drivers, then each driver file in turn.
// It needs no widgets; the duplication dialog shows what it does.
//
// Only what was asked for is stored, and only what came back: a device that answers with
// fewer queues or drivers than were asked for, or without some driver file, leaves those out
// and they are named in missingItems(). A driver is stored only once every one of its files
// is in the file store, so that an install never lacks a file of a stored driver. Counts are
// of what was stored. Downloads go to a temporary file in the database directory (beside the
// file store, so that taking a file in is a rename on one file system), one at a time; no
// file is ever held in memory.
//
// Every run ends in exactly one finished(); after abort() nothing more is reported. Each run
// leaves one row in the device history: what was stored and what is missing, or that it was
// aborted.
class QueueImport : public QObject
{
    Q_OBJECT
public:
    enum State { None, Printers, Drivers, Files, Done };
    Q_ENUM(State)

    explicit QueueImport(QObject *parent = nullptr);
    ~QueueImport() override;

    // The device to fetch from (also the source of every stored queue) and the selection keys.
    void setSource(const QString &device, const QStringList &keys);
    QString device() const { return m_device; }

    State state() const { return m_state; }
    bool isRunning() const { return m_state != None && m_state != Done && !m_aborted; }
    // A request, the database or a driver file failed; errorText() says which and why.
    bool failed() const { return m_failed; }
    QString errorText() const { return m_errorText; }

    const QList<Printer> &printers() const { return m_printers; }
    const QList<Driver> &drivers() const { return m_drivers; }
    // The driver files the chosen drivers need, without repeats, in the order fetched.
    const QStringList &fileNames() const { return m_fileNames; }
    // The file in hand (Files) and how many files are done.
    QString currentFile() const { return m_fileNames.value(m_current); }
    int filesDone() const { return m_current; }

    int storedPrinters() const { return m_storedPrinters; }
    int storedDrivers() const { return m_storedDrivers; }
    // New copies taken into the file store; files already stored as new are not counted.
    int storedFiles() const { return m_storedFiles; }
    const QStringList &missingFiles() const { return m_missingFiles; }
    // What was asked for and is not in the database now: queues and drivers the device did
    // not return, drivers left out for a missing file, and the missing files.
    QStringList missingItems() const;

    KVNRequest *request() const { return m_request; }

    // The bodies posted for the queue and driver lists. Names that ISO 8859-1 cannot carry
    // are sent as character references, which the device's XML parser resolves.
    static QByteArray printerRequest(const QList<Printer> &printers);
    static QByteArray driverRequest(const QList<Driver> &drivers);

public slots:
    void start();
    void abort();

signals:
    void stateChanged(QueueImport::State state);
    void fileStarted(int index, int total, const QString &name);
    // A request failed (errorText() says which); the run ends with finished().
    void requestFailed(const QString &text);
    void finished();

private:
    void requestDone(bool error);
    void setState(State state);
    void next();
    void requestPrinters();
    void requestDrivers();
    void requestFile();
    void printersDone();
    void driversDone();
    void fileDone();
    void storeCompleteDrivers();
    void fail(const QString &text);
    void stop(const QString &text);
    void finish();
    void record(const char *outcome, const QString &error) const;

    QString m_device;
    QStringList m_keys;
    State m_state = None;
    QList<Printer> m_printers;
    QList<Driver> m_drivers;
    QList<Driver> m_received; // the chosen drivers the device returned, until stored
    QStringList m_fileNames;
    QSet<QString> m_presentFiles; // in the file store now
    QStringList m_missingFiles;
    QStringList m_missingPrinters;
    QStringList m_missingDrivers;
    int m_current = 0;
    int m_storedPrinters = 0;
    int m_storedDrivers = 0;
    int m_storedFiles = 0;
    bool m_failed = false;
    bool m_aborted = false;
    QString m_errorText;
    KVNRequest *m_request;
    std::unique_ptr<QTemporaryFile> m_download;
    QElapsedTimer m_timer; // since start()
};
