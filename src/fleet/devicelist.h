#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

class QSettings;

// The devices the manager keeps, as the settings store holds them: each device's host and
// secure-connection flag, in order, never a password. The window and kvnctl read the list
// here, and only the window changes it.
//
// Two running copies of the program may share one settings file. Each copy therefore
// notes its own additions and removals in a journal and writes them by applying them to
// the list as it is stored at that moment, not its own view of the list: the other copy's
// changes stay. The writes run on a thread of their own (at thousands of devices reading
// and writing the settings file takes longer than a frame), one at a time and in order;
// the changes of one burst (hosts found by a search, several rows removed) are written
// once, when control returns to the event loop.
//
// Devices may be sorted into named groups (a site, a building). The groups are kept beside
// the list, in keys older versions do not read: those still read the whole list, every
// device in it. Group changes go through the same journal.
class DeviceList : public QObject
{
    Q_OBJECT
public:
    // One stored device. "passwd" and "cipher" are left by older versions only: they are
    // read, never written.
    struct Entry
    {
        QString host; // as stored, possibly empty or with blanks around it
        bool ssl = false;
        QString password;
        QByteArray cipher;
    };

    // The named groups: their names in order, and the group of each grouped device by its
    // host. A device is in at most one group; a group may be empty.
    struct Groups
    {
        QStringList names;
        QHash<QString, QString> groupOf;
    };

    explicit DeviceList(QObject *parent = nullptr);
    // Writes what this copy noted and has not written yet, and waits for it.
    ~DeviceList() override;

    // The stored list, in stored order, entries without a host included. `settings` is at
    // its top level; nothing is written.
    static QList<Entry> read(QSettings &settings);
    // The stored list once this copy's writes under way have reached it.
    QList<Entry> load();
    // The stored groups, as read() reads the list; without group keys (a list an older
    // version wrote) there are none and every device is ungrouped.
    static Groups readGroups(QSettings &settings);
    Groups loadGroups();

    // The journal: this copy added or removed a device. The write follows on its own.
    void noteAdded(const QString &host, bool ssl);
    void noteRemoved(const QString &host, bool ssl);
    // Group changes, in the same journal. Deleting a group leaves its devices ungrouped;
    // a move to an empty name ungroups the device.
    void noteGroupCreated(const QString &name);
    void noteGroupRenamed(const QString &name, const QString &newName);
    void noteGroupDeleted(const QString &name);
    void noteMoved(const QString &host, const QString &group);
    // Writes the journal at once, in this thread, after the writes under way.
    void writeNow();

private:
    struct Change
    {
        enum Kind { Added, Removed, GroupCreated, GroupRenamed, GroupDeleted, Moved };
        Kind kind = Added;
        QString host;
        bool ssl = false;
        QString group;   // the group created, renamed, deleted or moved to
        QString newName; // a renamed group's new name
    };

    void note(const Change &change);
    void startWrite();
    static void apply(const QList<Change> &changes);
    static void applyToGroups(const Change &change, Groups &groups);
    static void writeGroups(QSettings &settings, const Groups &groups,
                            const QStringList &listedHosts);

    QList<Change> m_journal;
    QTimer m_burst; // gathers the changes of one burst into one write
    QThreadPool m_writer;
};
