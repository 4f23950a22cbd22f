// The main window's tools for large fleets: the filter line above the device list, the export
// of the list as shown, and the alerts of the refresh.
#include "app/orragui.h"

#include "app/alertnotifier.h"
#include "base/uihooks.h"
#include "fleet/fleetalerts.h"
#include "ui_orragui.h"
#include "views/kvntree.h"
#include "views/treefilter.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

void OrraGui::connectFleetTools()
{
    KVNTree *tree = m_ui->kvnTree;
    connect(m_ui->leFilter, &QLineEdit::textChanged, tree->filter(), &TreeFilter::setText);
    connect(tree->filter(), &TreeFilter::countsChanged, this, &OrraGui::showFilterCounts);
    m_filterCount->setObjectName(QStringLiteral("lbFilterCount"));
    statusBar()->addPermanentWidget(m_filterCount);
    // Ctrl+F works wherever the focus is in the window, without a menu entry of its own.
    addAction(m_ui->actionFilter);
    connect(m_ui->actionFilter, &QAction::triggered, this, [this] {
        m_ui->leFilter->setFocus(Qt::ShortcutFocusReason);
        m_ui->leFilter->selectAll();
    });
    // The menus are those of the window as it always was; the export sits beside the filter.
    m_ui->buExport->setDefaultAction(m_ui->actionExport_device_list);
    addAction(m_ui->actionExport_device_list);
    connect(m_ui->actionExport_device_list, &QAction::triggered, this,
            &OrraGui::exportDeviceList);
    new AlertNotifier(tree->alerts(), statusBar(), this);
}

void OrraGui::showFilterCounts(int shown, int total)
{
    m_filterCount->setText(m_ui->kvnTree->filter()->isActive()
                               ? tr("%1 of %2 shown").arg(shown).arg(total)
                               : QString());
}

void OrraGui::noteInstallation(const QStringList &hosts)
{
    for (const QString &host : hosts)
        m_ui->kvnTree->alerts()->noteAction(host);
}

// The rows and columns as shown, as CSV or, for a name ending in .json, as JSON.
void OrraGui::exportDeviceList()
{
    const QString title = tr("Export device list");
    QString path = UiHooks::saveFileName(this, title, QDir::homePath(),
                                         tr("CSV files (*.csv);;JSON files (*.json)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    QString error;
    if (!m_ui->kvnTree->exportShownRows(path, &error)) {
        UiHooks::warning(this, title, tr("The device list could not be written: %1").arg(error));
        return;
    }
    statusBar()->showMessage(tr("Device list written to %1").arg(QDir::toNativeSeparators(path)),
                             5000);
}
