// The device tree's side of the fleet refresh: the rows show what each device answered,
// with its status icon, and the tree tells how far a cycle has got.
#include "views/kvntree.h"

#include "fleet/fleetdevice.h"
#include "views/kvntreeitem.h"

#include <QHeaderView>
#include <QIcon>

namespace {

const QString okIcon = QStringLiteral(":/tree/ok.png");
const QString noResponseIcon = QStringLiteral(":/tree/no_response.png");
const QString notCompatibleIcon = QStringLiteral(":/tree/not_compatible.png");
const QString updateIcon = QStringLiteral(":/res/mini_pix_warning.xpm");

// Most of an answer repeats what its row shows. A cell set to its own text would still go
// through the model and QVariant's comparison: for a fleet's answers that is most of the
// cost of showing them.
void showText(QTreeWidgetItem *item, int column, const QString &text)
{
    if (item->text(column) != text)
        item->setText(column, text);
}

} // namespace

QList<FleetDevice *> KVNTree::devices() const
{
    const QList<KVNTreeItem *> rows = deviceRows();
    return QList<FleetDevice *>(rows.cbegin(), rows.cend());
}

void KVNTree::reload()
{
    m_refresh->reload();
}

void KVNTree::refresh()
{
    m_refresh->refresh();
}

void KVNTree::doPendingRequests()
{
    m_refresh->doPendingRequests();
}

void KVNTree::downloadImage(const QString &host, const QString &image)
{
    m_refresh->downloadImage(host, image);
}

void KVNTree::setAutoRefresh(bool on, int seconds)
{
    m_refresh->setAutoRefresh(on, seconds, isVisible());
}

void KVNTree::setRefreshEnabled(bool on)
{
    m_refresh->setRefreshEnabled(on);
}

void KVNTree::cycleEnded()
{
    unsetCursor();
    if (m_fitColumnsToContents && answered()) {
        m_fitColumnsToContents = false;
        adjust();
    }
    emit requestsCompleted();
}

bool KVNTree::answered() const
{
    const QList<KVNTreeItem *> rows = deviceRows();
    return std::any_of(rows.cbegin(), rows.cend(), [](const KVNTreeItem *row) { return row->ok; });
}

void KVNTree::showAnswer(FleetDevice *device, const FleetRefresh::Answer &answer)
{
    auto *item = static_cast<KVNTreeItem *>(device);
    // The address the request went to, until the device reports its own.
    if (!answer.contacted.isEmpty())
        showText(item, 1, answer.contacted);
    if (answer.state != DeviceState::Ok) {
        for (int column = 2; column < numberOfColumns; ++column)
            showText(item, column, QString());
        const int shownSecond = header()->logicalIndex(2);
        if (shownSecond >= 2) {
            item->setText(shownSecond, answer.errorText);
            item->setErrorText(shownSecond, answer.errorText);
        }
        setRowIcon(item, 0,
                   answer.state == DeviceState::NotCompatible ? notCompatibleIcon : noResponseIcon);
    } else {
        item->setErrorText(-1, QString());
        for (auto it = answer.parameters.cbegin(); it != answer.parameters.cend(); ++it) {
            const int column = m_columnMap.value(it.key(), -1);
            if (column >= 0)
                showText(item, column, it.value());
        }
        setRowIcon(item, 0, okIcon);
        // A device behind a forwarding address reports another address than the one it is
        // reached at: two such rows would look alike.
        item->setToolTip(1, !answer.contacted.isEmpty() && item->text(1) != answer.contacted
                                ? tr("Reached at %1").arg(answer.contacted)
                                : QString());
        // Without a stored layout the first answer shows what a row holds: the columns fit
        // it at once, and everything read once the first refresh has ended.
        if (m_fitColumnsToContents && !m_firstAnswerFitted) {
            m_firstAnswerFitted = true;
            adjust();
        }
    }
    setRowIcon(item, 3, item->updateKnown(item->text(3)) ? updateIcon : QString());
    scheduleFolderCounts();

    // What the selection allows (menus, devices handled together) follows the new state.
    if (item->isSelected() && answer.stateChanged)
        selectionChanged();
    emit refreshResult(item->host, answer.state != DeviceState::Ok, answer.parameters);
}

// An empty resource name removes the icon. A row is only touched when its icon changes: a
// cell set again is painted again, even with the same icon.
void KVNTree::setRowIcon(KVNTreeItem *item, int column, const QString &resource)
{
    QIcon icon;
    if (!resource.isEmpty()) {
        auto cached = m_icons.find(resource);
        if (cached == m_icons.end())
            cached = m_icons.insert(resource, QIcon(resource));
        icon = *cached;
    }
    if (item->icon(column).cacheKey() != icon.cacheKey())
        item->setIcon(column, icon);
}
