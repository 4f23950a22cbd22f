/*
 * Adds to a plain row its computed tool tips and its own sort order. Each change of the address
 * cell passes through setData(), which keeps the numeric form beside the text, and operator< reads
 * that form instead of parsing text for each comparison.
 */
#include "views/kvntreeitem.h"

#include "device/hostresolver.h"

#include <QCoreApplication>

namespace {

constexpr int addressColumn = 1;
constexpr int hostNameColumn = 2;
constexpr int updateColumn = 3;

} // namespace

KVNTreeItem::KVNTreeItem(const QString &host, bool ssl, const QString &password,
                         const QByteArray &cipher, const QHostAddress &address)
    : QTreeWidgetItem(0), FleetDevice(host, ssl, password, cipher)
{
    if (!HostResolver::isDotted(host))
        setText(hostNameColumn, host);
    // setText() ends in setData(), so this also fills m_address and m_hasAddress.
    setText(addressColumn, HostResolver::addressText(address));
}

QVariant KVNTreeItem::data(int column, int role) const
{
    if (role != Qt::ToolTipRole)
        return QTreeWidgetItem::data(column, role);
    // The update tip depends on the icon in the cell, not on a stored flag, so removing the icon
    // removes the tip.
    if (column == updateColumn && !icon(updateColumn).isNull())
        return QCoreApplication::translate("KVNTree", "A software update is available.");
    if (column == m_errorColumn && !m_errorText.isEmpty())
        return m_errorText;
    // A tool tip given to the row (the outcome of an installation, say).
    return QTreeWidgetItem::data(column, role);
}

void KVNTreeItem::setData(int column, int role, const QVariant &value)
{
    // Before the change is told: a view sorted by addresses moves the row at once.
    if (column == addressColumn && (role == Qt::DisplayRole || role == Qt::EditRole))
        m_hasAddress = HostResolver::dottedAddress(value.toString(), &m_address);
    QTreeWidgetItem::setData(column, role, value);
}

bool KVNTreeItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    // An item outside a tree has no sort column and compares by column 0.
    const int column = tree ? tree->sortColumn() : 0;
    if (column == addressColumn) {
        quint32 theirs = 0;
        bool theirsIsAddress = false;
        if (const auto *row = dynamic_cast<const KVNTreeItem *>(&other)) {
            theirs = row->m_address;
            theirsIsAddress = row->m_hasAddress;
        } else {
            theirsIsAddress = HostResolver::dottedAddress(other.text(column), &theirs);
        }
        if (m_hasAddress && theirsIsAddress)
            return m_address < theirs;
        // Just one side is an address here, and that side is the smaller one.
        if (m_hasAddress != theirsIsAddress)
            return m_hasAddress;
        return text(column) < other.text(column);
    }
    const QString mine = text(column);
    const QString theirs = other.text(column);
    if (column == hostNameColumn)
        return mine.compare(theirs, Qt::CaseInsensitive) < 0;
    return QTreeWidgetItem::operator<(other);
}

void KVNTreeItem::setErrorText(int column, const QString &text)
{
    // The cell itself is not written here; the caller sets its text. An empty text drops the
    // column too, whatever was passed.
    m_errorText = text;
    m_errorColumn = text.isEmpty() ? -1 : column;
}
