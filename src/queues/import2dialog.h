#pragma once

#include "actions/actiondialog.h"
#include "queues/queueimport.h"

// Duplicates the chosen queues and drivers of one device into the local database (a
// QueueImport) and shows its progress: the queues, the drivers, then each driver file. A
// failed request is shown in a box and closes the dialog; the result text names what the
// device did not deliver.
class Import2Dialog : public ActionDialog
{
    Q_OBJECT
public:
    explicit Import2Dialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setSource(const QString &device, const QStringList &keys);
    QueueImport *import() const { return m_import; }
    // The duplication failed (a request, the database or a driver file).
    bool hasError() const { return m_import->failed(); }
    QString resultText() const override;

public slots:
    void start() override;
    void abort() override;

protected slots:
    void setState(int newstate);

private slots:
    void fileStarted(int index, int total, const QString &name);
    void requestFailed(const QString &text);
    void importFinished();

private:
    QueueImport *m_import;
    bool m_closeWhenFinished = false;
};
