#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class KVN;
namespace Ui {
class QaDDialog;
}

// Installs queues and drivers from the local database on the devices selected in the tree:
// the user picks them (PackageDialog in its install mode), the pane that lists the picks
// appears, and "Install" runs an ExportDialog; each device's row then shows its result.
class QaDDialog : public QDialog
{
    Q_OBJECT
public:
    // How much taller the dialog is while the picks are listed.
    static constexpr int contentHeight = 179;

    explicit QaDDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QaDDialog() override;

    // The database content; not owned, and kept while the dialog runs.
    void setDatabase(const KVN *record) { m_database = record; }
    // The devices' addresses and, per device, IP address, host name, software and firmware
    // version.
    void setDevices(const QStringList &addresses, const QList<QStringList> &rows);
    QStringList selection() const { return m_selection; }
    // How the installation ended, for the status line; empty before "Install".
    QString outcomeText() const { return m_outcome; }

protected slots:
    void install();
    void installDone(const QString &address, bool error);
    void selectQaD();

private:
    void showContent(bool on);
    void fitOnScreen(int wantedHeight);

    std::unique_ptr<Ui::QaDDialog> m_ui;
    const KVN *m_database = nullptr;
    QStringList m_addresses;
    QStringList m_selection;
    bool m_contentShown = false;
    QString m_outcome;
};
