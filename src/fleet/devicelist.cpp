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

void DeviceList::noteAdded(const QString &host, bool ssl)
{
    note({host, ssl, false});
}

void DeviceList::noteRemoved(const QString &host, bool ssl)
{
    note({host, ssl, true});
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
        devices.append({entry.host, entry.ssl, false});

    for (const Change &change : changes) {
        const auto sameHost = [&change](const Change &device) {
            return device.host == change.host;
        };
        if (change.removed) {
            devices.removeIf(sameHost);
        } else if (std::none_of(devices.cbegin(), devices.cend(), sameHost)) {
            devices.append(change);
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
    settings.endGroup();
    settings.sync();
}
