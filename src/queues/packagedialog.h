#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class KVN;
class QTreeWidget;
class QTreeWidgetItem;
namespace Ui {
class PackageDialog;
}

// Lets the user tick queues and drivers of a record: those of a device to duplicate into
// the local database (mode Duplicate), or those of the database to install (mode Install).
// The picks come back as selection keys, drivers first.
class PackageDialog : public QDialog
{
    Q_OBJECT
public:
    enum Mode { Duplicate = 0, Install = 1 };

    explicit PackageDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                           int mode = Duplicate);
    ~PackageDialog() override;

    // Lists the record's queues and drivers, none ticked; the record is not kept.
    void setKVN(const KVN &record);
    void setSelected(const QStringList &keys);
    QStringList selectedKeys() const;
    QList<QStringList> selectedDriverRows() const;
    QList<QStringList> selectedPrinterRows() const;

protected slots:
    void setAllPrinters(bool on);
    void setAllDrivers(bool on);
    void setAutoSelect(int state);
    void slotPrinterItemClicked(QTreeWidgetItem *item, int column);
    void slotDriverItemClicked(QTreeWidgetItem *item, int column);

private:
    enum PrinterColumn { PrinterName, PrinterInfo, PrinterLocation, PrinterDriver, PrinterSource };
    enum DriverColumn { DriverName, DriverEnvironment, DriverVersion };

    static void setAll(QTreeWidget *tree, bool on);
    static QList<QTreeWidgetItem *> tickedRows(const QTreeWidget *tree);
    void tickDriversNamed(const QString &name, Qt::CheckState state);

    std::unique_ptr<Ui::PackageDialog> m_ui;
    int m_mode;
    QString m_deviceName;
};
