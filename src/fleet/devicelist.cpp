#include "fleet/devicelist.h"

#include "base/appsettings.h"

#include <QMutex>

namespace {

const QString group = QStringLiteral("KVNTree");
const QString array = QStringLiteral("server");
const QString hostKey = QStringLiteral("host");
const QString sslKey = QStringLiteral("ssl");
const QString passwordKey = QStringLiteral("passwd");
const QString cipherKey = QStringLiteral("cipher");
// Beside the list, unknown to older versions: each group's name and the hosts of its devices.
const QString groupsArray = QStringLiteral("devicegroups");
const QString groupNameKey = QStringLiteral("name");
const QString groupHostsKey = QStringLiteral("hosts");

} // namespace

DeviceList::DeviceList(QObject *parent) : QObject(parent)
{
    m_burst.setSingleShot(true);
    connect(&m_burst, &QTimer::timeout, this, &DeviceList::startWrite);
    m_writer.setMaxThreadCount(1);
}

DeviceList::~DeviceList()
{
    if (m_burst.isActive())
        startWrite();
    m_writer.waitForDone();
}

QList<DeviceList::Entry> DeviceList::read(QSettings &settings)
{
    QList<Entry> entries;
    settings.beginGroup(group);
    const int size = settings.beginReadArray(array);
    entries.reserve(size);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        entries.append({settings.value(hostKey).toString(), settings.value(sslKey, false).toBool(),
                        settings.value(passwordKey).toString(),
                        settings.value(cipherKey).toByteArray()});
    }
    settings.endArray();
    settings.endGroup();
    return entries;
}

// Settings objects of one process share their file's contents, unwritten changes included:
// a read while another list's writer (a second list in this process) rewrites the array
// would see it half written. Reads and writes of the list therefore take turns.
static QMutex &oneAtATime()
{
    static QMutex mutex;
    return mutex;
}

QList<DeviceList::Entry> DeviceList::load()
{
    m_writer.waitForDone(); // what this copy changed is in the list it reads
    const QMutexLocker lock(&oneAtATime());
    ScopedSettings settings;
    return read(settings);
}

DeviceList::Groups DeviceList::readGroups(QSettings &settings)
{
    Groups groups;
    settings.beginGroup(group);
    const int size = settings.beginReadArray(groupsArray);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const QString name = settings.value(groupNameKey).toString().trimmed();
        if (name.isEmpty() || groups.names.contains(name))
            continue;
        groups.names.append(name);
        for (const QString &host : settings.value(groupHostsKey).toStringList()) {
            if (!groups.groupOf.contains(host)) // a device is in one group, the first
                groups.groupOf.insert(host, name);
        }
    }
    settings.endArray();
    settings.endGroup();
    return groups;
}

DeviceList::Groups DeviceList::loadGroups()
{
    m_writer.waitForDone();
    const QMutexLocker lock(&oneAtATime());
    ScopedSettings settings;
    return readGroups(settings);
}

void DeviceList::noteAdded(const QString &host, bool ssl)
{
    note({Change::Added, host, ssl, {}, {}});
}

void DeviceList::noteRemoved(const QString &host, bool ssl)
{
    note({Change::Removed, host, ssl, {}, {}});
}

void DeviceList::noteGroupCreated(const QString &name)
{
    note({Change::GroupCreated, {}, false, name, {}});
}

void DeviceList::noteGroupRenamed(const QString &name, const QString &newName)
{
    note({Change::GroupRenamed, {}, false, name, newName});
}

void DeviceList::noteGroupDeleted(const QString &name)
{
    note({Change::GroupDeleted, {}, false, name, {}});
}

void DeviceList::noteMoved(const QString &host, const QString &group)
{
    note({Change::Moved, host, false, group, {}});
}

// The list is written whenever it changes, so that a crash never loses it.
void DeviceList::note(const Change &change)
{
    m_journal.append(change);
    m_burst.start(0);
}

void DeviceList::startWrite()
{
    m_burst.stop();
    if (m_journal.isEmpty())
        return;
    m_writer.start([changes = std::exchange(m_journal, {})] { apply(changes); });
}

void DeviceList::writeNow()
{
    m_burst.stop();
    m_writer.waitForDone();
    apply(std::exchange(m_journal, {}));
}

// Within the program one write at a time reads and rewrites the list, so that none is
// lost; between programs the settings file's own locking does the same.
void DeviceList::apply(const QList<Change> &changes)
{
    const QMutexLocker lock(&oneAtATime());
    ScopedSettings settings;
    settings.sync();
    QList<Change> devices;
    for (const Entry &entry : read(settings))
        devices.append({Change::Added, entry.host, entry.ssl, {}, {}});
    Groups groups = readGroups(settings);

    for (const Change &change : changes) {
        const auto sameHost = [&change](const Change &device) {
            return device.host == change.host;
        };
        if (change.kind == Change::Removed) {
            devices.removeIf(sameHost);
            groups.groupOf.remove(change.host);
        } else if (change.kind == Change::Added) {
            // A device new to the list is in no group, whatever an older version that
            // removed it left of its group.
            if (std::none_of(devices.cbegin(), devices.cend(), sameHost)) {
                devices.append(change);
                groups.groupOf.remove(change.host);
            }
        } else {
            applyToGroups(change, groups);
        }
    }

    settings.beginGroup(group);
    settings.remove(array);
    settings.beginWriteArray(array, int(devices.size()));
    for (int i = 0; i < devices.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(hostKey, devices.at(i).host);
        settings.setValue(sslKey, devices.at(i).ssl);
    }
    settings.endArray();
    QStringList listedHosts;
    for (const Change &device : std::as_const(devices))
        listedHosts.append(device.host);
    writeGroups(settings, groups, listedHosts);
    settings.endGroup();
    settings.sync();
}

// A change to a group the other copy has renamed or deleted meanwhile still takes effect:
// a move to it makes the group again, so that no device the user placed is lost.
void DeviceList::applyToGroups(const Change &change, Groups &groups)
{
    switch (change.kind) {
    case Change::GroupCreated:
        if (!groups.names.contains(change.group))
            groups.names.append(change.group);
        break;
    case Change::GroupRenamed: {
        const qsizetype index = groups.names.indexOf(change.group);
        if (index < 0)
            break;
        // A rename onto an existing group joins the two.
        if (groups.names.contains(change.newName))
            groups.names.removeAt(index);
        else
            groups.names[index] = change.newName;
        for (QString &name : groups.groupOf) {
            if (name == change.group)
                name = change.newName;
        }
        break;
    }
    case Change::GroupDeleted:
        groups.names.removeAll(change.group);
        for (auto it = groups.groupOf.begin(); it != groups.groupOf.end();)
            it = it.value() == change.group ? groups.groupOf.erase(it) : std::next(it);
        break;
    case Change::Moved:
        if (change.group.isEmpty()) {
            groups.groupOf.remove(change.host);
        } else {
            if (!groups.names.contains(change.group))
                groups.names.append(change.group);
            groups.groupOf.insert(change.host, change.group);
        }
        break;
    case Change::Added:
    case Change::Removed:
        break;
    }
}

// Without groups nothing is written: the file stays as an older version writes it.
void DeviceList::writeGroups(QSettings &settings, const Groups &groups,
                             const QStringList &listedHosts)
{
    settings.remove(groupsArray);
    if (groups.names.isEmpty())
        return;
    QHash<QString, QStringList> members;
    for (const QString &host : listedHosts) {
        const auto found = groups.groupOf.constFind(host);
        if (found != groups.groupOf.cend())
            members[found.value()].append(host);
    }
    settings.beginWriteArray(groupsArray, int(groups.names.size()));
    for (int i = 0; i < groups.names.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(groupNameKey, groups.names.at(i));
        settings.setValue(groupHostsKey, members.value(groups.names.at(i)));
    }
    settings.endArray();
}
