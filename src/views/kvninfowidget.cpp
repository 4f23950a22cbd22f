/*
 * Shows one device record as rows of label and value, taken from a small cache or fetched through
 * a loader. load() tries the cache and falls back on forceLoad(), whose answer comes to
 * loadKVNDone(), is cached and then displayed; show() stops at the cache. Requests to show, load
 * or refresh are ignored while the pane is hidden. m_host is the address of the record on display
 * and is empty when there is none. Pointers into the cache hold only until the cache next changes,
 * so display() copies what it needs into the rows.
 */
#include "views/kvninfowidget.h"

#include "base/debuglog.h"
#include "device/driver.h"
#include "device/kvn.h"
#include "device/kvninfo.h"
#include "device/printer.h"

#include <QHeaderView>
#include <QIcon>

namespace {

// A usage value as a percentage: devices send "37" or "37%"; either shows as "37%".
QString percent(const QString &value)
{
    return value.endsWith(QLatin1Char('%')) ? value : value + QLatin1Char('%');
}

const QString plusIcon = QStringLiteral(":/buttons/plus.png");
const QString minusIcon = QStringLiteral(":/buttons/minus.png");
} // namespace

KVNInfoWidget::KVNInfoWidget(QWidget *parent) : QTreeWidget(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setColumnCount(2);
    setHeaderLabels({tr("Property"), tr("Value")});
    // Without the branch decoration the top rows have no expander of their own; the plus and minus
    // icons on the two list groups show their state instead.
    setRootIsDecorated(false);
    setAlternatingRowColors(true);
    connect(this, &QTreeWidget::itemCollapsed, this, &KVNInfoWidget::slItemCollapsed);
    connect(this, &QTreeWidget::itemExpanded, this, &KVNInfoWidget::slItemExpanded);
}

// Defined here because the header only declares KVNInfo, and the unique_ptr needs the complete
// type to delete it.
KVNInfoWidget::~KVNInfoWidget() = default;

// ---------------------------------------------------------------- slots

void KVNInfoWidget::show(const QString &host)
{
    if (!isVisible())
        return;
    // A device that is not cached empties the pane, since display() clears it for a null record;
    // no request is sent from here. The same host again leaves the rows and their expanded groups
    // alone.
    if (host != m_host)
        display(kvnFromCache(host));
}

void KVNInfoWidget::load(const QString &host)
{
    if (!isVisible() || host.isEmpty())
        return;
    // display() returns false just for a null record, so a cache miss is what leads to the
    // request.
    if (!display(kvnFromCache(host)))
        forceLoad(host);
}

void KVNInfoWidget::forceLoad(const QString &host)
{
    if (!isVisible())
        return;
    debugLog(0, "<2>forceLoad : %s\n", qPrintable(host));
    if (host.isEmpty())
        return;
    // Assigning a new loader destroys the previous one and with it its connection, so a late
    // answer for an earlier host cannot replace the newer one.
    m_loader = std::make_unique<KVNInfo>(this);
    connect(m_loader.get(), &KVNInfo::loaded, this, &KVNInfoWidget::loadKVNDone);
    m_loader->load(host);
}

void KVNInfoWidget::refresh()
{
    if (!isVisible())
        return;
    // An empty pane has no top-level rows, while display() adds far more than two for a record;
    // the count therefore tells whether there is something to refresh.
    if (topLevelItemCount() > 2) {
        const QString host = m_host; // a copy: showing nothing empties m_host
        // The record must leave the cache first, or load() would find it there and show the old
        // values without a request.
        removeFromCache(host);
        load(host);
    } else {
        debugLog(0, "<2>refresh - but only %d items\n", topLevelItemCount());
    }
}

void KVNInfoWidget::loadKVNDone(bool error)
{
    // After success m_loader is released but its object lives on until the event loop deletes it;
    // a second signal must not reach this slot, which would then use a null m_loader.
    disconnect(m_loader.get(), &KVNInfo::loaded, this, &KVNInfoWidget::loadKVNDone);
    if (error)
        return; // the loader has told the user; the display stays
    addToCache(m_loader->record());
    // The cached copy is displayed, the newest being last; addToCache() has just appended it.
    display(&m_cache.last());
    // This slot runs inside the loader's own signal.
    m_loader.release()->deleteLater();
}

void KVNInfoWidget::slItemCollapsed(QTreeWidgetItem *item)
{
    // Only the two list groups carry an icon that tells open from closed.
    if (item != nullptr && (item == m_queuesItem || item == m_driversItem))
        item->setIcon(0, QIcon(plusIcon));
}

void KVNInfoWidget::slItemExpanded(QTreeWidgetItem *item)
{
    if (item != nullptr && (item == m_queuesItem || item == m_driversItem))
        item->setIcon(0, QIcon(minusIcon));
}

// ---------------------------------------------------------------- cache

const KVN *KVNInfoWidget::kvnFromCache(const QString &host) const
{
    const KVN *found = nullptr;
    for (const KVN &record : m_cache) {
        if (record.value(QStringLiteral("ipaddr")) == host) {
            // The pointer leads into m_cache itself, not to a copy: adding or removing a record
            // may leave it dangling. Records are matched by the address they hold, so a host given
            // by name is not found by that name.
            found = &record;
            break;
        }
    }
    debugLog(0, "<2>cache of %d: %s %s\n", int(m_cache.size()), qPrintable(host),
             found ? "found" : "not found");
    return found;
}

void KVNInfoWidget::removeFromCache(const QString &host)
{
    // An empty host would match a record that has no address; such a record stays until
    // addToCache() drops it as the oldest.
    if (host.isEmpty())
        return;
    for (int i = 0; i < m_cache.size(); ++i) {
        if (m_cache.at(i).value(QStringLiteral("ipaddr")) == host) {
            m_cache.removeAt(i);
            return;
        }
    }
}

void KVNInfoWidget::addToCache(const KVN &record)
{
    // Removing the earlier record of this address keeps one per address and makes the new one the
    // youngest. For that reason the argument must not be a reference into m_cache.
    removeFromCache(record.value(QStringLiteral("ipaddr")));
    // With a maximum of 11, a cache of 11 loses its first record and is back at 11 after the
    // append. Age counts from loading: showing a record does not renew it.
    if (m_cache.size() > maximumCached - 1)
        m_cache.removeFirst();
    m_cache.append(record);
}

// ---------------------------------------------------------------- display

QTreeWidgetItem *KVNInfoWidget::addGroup(const QString &name)
{
    auto *item = new QTreeWidgetItem(this, {name});
    QFont font = item->font(0);
    font.setWeight(QFont::Bold);
    item->setFont(0, font);
    return item;
}

void KVNInfoWidget::addProperty(const QString &label, const QString &text)
{
    new QTreeWidgetItem(this, {label, text});
}

QTreeWidgetItem *KVNInfoWidget::addListGroup(const QString &name, const QStringList &entries)
{
    QTreeWidgetItem *group = addGroup(name);
    // The dots and the plus icon tell that there is something to expand; a group without entries
    // gets neither. Groups start collapsed, hence plus.
    if (!entries.isEmpty()) {
        group->setText(1, QStringLiteral("..."));
        group->setIcon(0, QIcon(plusIcon));
    }
    for (const QString &entry : entries)
        new QTreeWidgetItem(group, {QString(), entry});
    return group;
}

bool KVNInfoWidget::display(const KVN *record)
{
    clear();
    // clear() has deleted the items these point to. A new item could get the same address and be
    // taken for a list group by the expand and collapse slots.
    m_queuesItem = nullptr;
    m_driversItem = nullptr;
    if (record == nullptr) {
        m_host.clear();
        return false;
    }
    auto value = [record](const char *key) { return record->value(QString::fromLatin1(key)); };

    addGroup(tr("General"));
    addProperty(tr("Host name"), value("hostname"));
    addProperty(tr("Default name"), value("defaultname"));
    addProperty(tr("Software Version"), value("swversion"));
    addProperty(tr("Firmware Version"), value("fwversion"));
    addProperty(tr("Hardware Version"), value("hwversion"));

    addGroup(tr("Network"));
    addProperty(tr("HW Address"), value("mac"));
    addProperty(tr("IP Address"), value("ipaddr"));
    addProperty(tr("Netmask"), value("netmask"));
    addProperty(tr("Gateway"), value("gateway"));
    addProperty(tr("Domain name"), value("domain"));
    addProperty(tr("Primary nameserver"), value("nameserver"));
    addProperty(tr("Secondary nameserver"), value("nameserver2"));
    addProperty(tr("DNS suffixes"), value("searchlist"));

    addGroup(tr("Date and Time"));
    addProperty(tr("Date"), value("date"));
    addProperty(tr("Time"), value("time"));
    addProperty(tr("Time server"), value("timeserver"));
    addProperty(tr("Time zone"), value("timezone"));

    addGroup(tr("MS Windows"));
    const QString role = value("role");
    const bool domainMember = role == QLatin1String("DOMAIN");
    const bool standalone = role == QLatin1String("USER");
    // A role other than USER and DOMAIN, an empty one included, is shown as Active Directory
    // membership. A standalone server gets no domain rows, and an NT domain member gets them
    // without the AD name.
    addProperty(tr("Server role"), standalone     ? tr("Standalone server")
                                   : domainMember ? tr("NT domain member")
                                                  : tr("Active Directory domain member"));
    if (!standalone) {
        addProperty(tr("Domain controler"), value("dc"));
        addProperty(tr("Domain"), value("workgroup"));
        if (!domainMember)
            addProperty(tr("AD domain name"), value("adsdomain"));
        addProperty(tr("Status"), value("joinstatus") == QLatin1String("joined")
                                      ? tr("Joined")
                                      : tr("Not joined"));
    }

    addGroup(tr("Status"));
    addProperty(tr("Memory usage"), percent(value("memusage")));
    addProperty(tr("Hardisk usage"), percent(value("hddusage")));
    addProperty(tr("Open connections"), value("smbconns"));

    addGroup(tr("Notification"));
    // "2" shows as "Warnings and errors"; "7", an empty value or a word falls back to "Disabled",
    // which also keeps the index inside the array.
    bool numeric = false;
    const int level = value("mail-level").toInt(&numeric);
    const QString levels[] = {tr("Disabled"), tr("Errors only"), tr("Warnings and errors"),
                              tr("All messages")};
    addProperty(tr("Notification level"),
                numeric && level >= 0 && level <= 3 ? levels[level] : levels[0]);
    addProperty(tr("SMTP server"), value("smtp-server"));
    addProperty(tr("Recipient"), value("recipient"));

    addGroup(tr("Miscellaneous"));
    const QString weekdays[] = {tr("Mon"), tr("Tue"), tr("Wed"), tr("Thu"),
                                tr("Fri"), tr("Sat"), tr("Sun")};
    const QString bakdays = value("bakdays");
    QStringList days;
    // The value holds day digits, 1 for Monday to 7 for Sunday, in whatever order or separation.
    // "135" with a start of 20 and an end of 22 reads "Mon, Wed, Fri 20 - 22h".
    for (int d = 1; d <= 7; ++d) {
        if (bakdays.contains(QChar(u'0' + d)))
            days << weekdays[d - 1];
    }
    addProperty(tr("Backup settings"), days.join(QStringLiteral(", ")) + QLatin1Char(' ') +
                                           value("bakstart") + QStringLiteral(" - ") +
                                           value("bakend") + QLatin1Char('h'));
    addProperty(tr("Harddisk model"), value("hdd"));

    QStringList queues;
    for (const Printer *printer : record->printers())
        queues << printer->name;
    m_queuesItem = addListGroup(tr("Queues"), queues);
    QStringList drivers;
    for (const Driver *driver : record->drivers())
        drivers << driver->name;
    m_driversItem = addListGroup(tr("Drivers"), drivers);

    // An answer may arrive after the pane was hidden: the rows are filled all the same, but the
    // column widths are left as they are.
    if (isVisible()) {
        resizeColumnToContents(0);
        resizeColumnToContents(1);
    }
    // Taken from the record, not from the host that was asked for, so that show() and refresh()
    // compare and look up by the same address as the cache.
    m_host = value("ipaddr");
    return true;
}
