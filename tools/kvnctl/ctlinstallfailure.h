#pragma once

#include "actions/deviceaction.h"

#include <QCoreApplication>
#include <QString>

class KVNRequest;

// Why a device action (an installation, a backup step, a queue installation) did not
// succeed, as kvnctl reports it: a refused password is the engine's code 106, also when the
// password could not be asked for again afterwards (no terminal); a login that could not be
// asked for at all is a local failure (1); anything else is the request's own error.
struct CtlInstallFailure
{
    Q_DECLARE_TR_FUNCTIONS(CtlInstallFailure)

public:
    int code = 1;
    QString text;

    // loginRefused: the device refused a password during the action (the engine forgets
    // the password and the action asks again, which ends the error code of the refusal).
    static CtlInstallFailure of(DeviceAction::Outcome outcome, const KVNRequest *request,
                                bool loginRefused);
    // Why a device that wants a session login got none, and how to give it one.
    static QString noPasswordText();
};
