#pragma once

#include "fleet/fleetpreferences.h"
#include "views/kvncolumn.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

namespace Ui {
class KVNPreferencesDlg;
}

// The preferences of the device tree (refresh, columns, backups, proxy, update check) and
// the directory of the local database, on five tabs; it opens on the first. The tree's
// preferences() fills it, runs it and applies what was accepted. The dialog itself only
// chooses directories and refuses what cannot be used: a proxy port outside 1 to 65535
// while the proxy is on, or no backup directory or one that cannot be created.
class KVNPreferencesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit KVNPreferencesDlg(QWidget *parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~KVNPreferencesDlg() override;

    // The tree's columns from column 1 on, each ticked when shown; the address column (1)
    // cannot be unticked.
    void setColumns(const QList<KVNColumn> &columns);
    // Whether the column with this number is ticked.
    bool isColumnTicked(int number) const;

    // The form filled from the preferences; an interval that is none of the choices is
    // shown with none selected.
    void setPreferences(const FleetPreferences &preferences);
    // The preferences as the form holds them, the rest as they were given. An interval
    // that is none of the choices is kept; a proxy port that is not a number is 0.
    FleetPreferences preferences() const;

    // The database directory, as shown and edited.
    void setDatabaseDirectory(const QString &directory);
    QString databaseDirectory() const;

public slots:
    void accept() override;

protected slots:
    void chooseDownloadDir();
    void chooseDatabaseDir();

private:
    void refuse(QWidget *page, QWidget *field, const QString &text);

    std::unique_ptr<Ui::KVNPreferencesDlg> m_ui;
    FleetPreferences m_given;
};
