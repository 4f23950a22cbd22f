#pragma once

#include <QString>

class KVNRequest;

// What a device's answer to its summary request says about it. A device that answers, but
// not as the manager needs it (an error element, a status other than 200), is another
// kind of device, not a missing one: the window marks its row not compatible and offers
// only what such devices take, and kvnctl reports it so.
namespace DeviceState {

enum Kind { Ok, NotCompatible, NoResponse };

// The state after a summary request ended, with or without `error`, with `errorCode`.
Kind after(bool error, int errorCode);
Kind after(const KVNRequest &request, bool error);

// "ok", "not compatible" or "no response", the names scripts read (never translated).
QString name(Kind state);

} // namespace DeviceState
