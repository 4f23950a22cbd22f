#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class KVNPreferencesDlg;
}

// The preferences of the device tree (refresh, columns, backups, proxy, update check) and
// the directory of the local database, on five tabs; it opens on the first. The tree's
// preferences() fills the form, runs the dialog and applies what was accepted. The dialog
// itself only chooses directories and refuses what cannot be used: a proxy port outside
// 1 to 65535 while the proxy is on, or no backup directory or one that cannot be created.
class KVNPreferencesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit KVNPreferencesDlg(QWidget *parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~KVNPreferencesDlg() override;

    Ui::KVNPreferencesDlg *form() const { return m_ui.get(); }

public slots:
    void accept() override;

protected slots:
    void chooseDownloadDir();
    void chooseDatabaseDir();

private:
    void refuse(QWidget *page, QWidget *field, const QString &text);

    std::unique_ptr<Ui::KVNPreferencesDlg> m_ui;
};
