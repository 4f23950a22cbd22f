#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringView>

#include <functional>

#include <QObject>
#include <QPointer>

class QHostInfo;

// Turns a host as the user gave it into the IPv4 address the program talks to; the
// devices speak IPv4 only. This is the one place that does so for the whole program:
// - four dot-separated parts of one to three digits are an address, each part read as a
//   decimal number (a leading zero does not make it octal, as it would for the C
//   library); a part above 255 makes no address, and nothing is looked up;
// - anything else is a name, looked up through the system's resolver; the first IPv4
//   address of the answer counts. Names under "invalid" never resolve (RFC 6761) and are
//   refused at once; while a table of known names is set, it answers instead of the resolver.
// Blanks around a host are not part of it.
namespace HostResolver {

// Whether the host has the shape of a dotted address (whether or not its parts fit).
bool isDotted(const QString &host);
// The address of a dotted host; null for a name or a part above 255.
QHostAddress parseDotted(const QString &host);
// The same as a number, without allocating; false for a name or a part above 255.
bool dottedAddress(QStringView host, quint32 *address);
// The first IPv4 address among a name's answers; null when there is none.
QHostAddress firstIPv4(const QList<QHostAddress> &addresses);

// Whether a name can never resolve: "invalid" and the names under it.
bool isNeverResolvable(const QString &name);
// From now on names are answered from this table alone, never by the system's resolver
// (case does not count, nor a final dot): a name not in it has no address. Lets a test name
// its simulated devices without any name server. clearKnownNames() gives names back to the
// resolver.
void setKnownNames(const QHash<QString, QHostAddress> &names);
void clearKnownNames();

// Blocks until the resolver answers. Only for steps where the user waits for the answer
// anyway (adding a device by hand).
QHostAddress resolve(const QString &host);

// Whether the host's address is known without asking the resolver (an address, a name
// that never resolves, a name while the table of known names is set): then `address` is
// it, null when there is none.
bool knownAtOnce(const QString &host, QHostAddress *address);

// Answers without blocking: `done` runs from the event loop once the address is known
// (null when there is none), never from inside this call, and never after `context` is
// destroyed.
void lookup(const QString &host, QObject *context, std::function<void(const QHostAddress &)> done);

// Receives one answer of the system's resolver for lookup(); internal.
class LookupReceiver : public QObject
{
    Q_OBJECT
public:
    LookupReceiver(QObject *context, std::function<void(const QHostAddress &)> done);
    void answer(const QHostInfo &info);

private:
    QPointer<QObject> m_context;
    std::function<void(const QHostAddress &)> m_done;
};

// The address as the rest of the program shows and compares it: dotted decimal.
inline QString addressText(const QHostAddress &address)
{
    return address.isNull() ? QString() : address.toString();
}

} // namespace HostResolver
