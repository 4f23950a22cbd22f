#pragma once

#include <QTreeWidgetItem>

// A group's folder in the device tree: the group's device rows are its children, and it
// shows the group's name with how many of them answered the last refresh and how many
// did not. The folder without a name holds the devices in no group ("Ungrouped").
// Folders cannot be selected: actions take device rows only.
class KVNTreeFolder : public QTreeWidgetItem
{
public:
    static constexpr int folderType = QTreeWidgetItem::UserType + 1;

    explicit KVNTreeFolder(const QString &group);

    // The item as a folder; null for a device row.
    static KVNTreeFolder *of(QTreeWidgetItem *item);
    static const KVNTreeFolder *of(const QTreeWidgetItem *item);

    QString group() const { return m_group; }
    bool isUngrouped() const { return m_group.isEmpty(); }
    void setGroup(const QString &group);

    // Counts the rows again: those that answered, and those whose last answer was a failure.
    void updateCounts();
    int answering() const { return m_answering; }
    int notAnswering() const { return m_notAnswering; }

    // Folders sort by name whatever the sort column, "Ungrouped" always last.
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    void showTitle();

    QString m_group;
    int m_answering = 0;
    int m_notAnswering = 0;
};
