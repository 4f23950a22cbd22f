#include "ctlinstallfailure.h"

#include "device/kvnrequest.h"

CtlInstallFailure CtlInstallFailure::of(DeviceAction::Outcome outcome, const KVNRequest *request,
                                        bool loginRefused)
{
    CtlInstallFailure failure;
    if (request->errorCode() == KVNRequest::LoginRefused ||
        (loginRefused && outcome == DeviceAction::NotLoggedIn)) {
        failure.code = KVNRequest::LoginRefused;
        failure.text = tr("Login refused");
    } else if (outcome == DeviceAction::NotLoggedIn) {
        failure.text = tr("No password for the session login");
    } else {
        failure.code = request->errorCode();
        failure.text = request->errorText();
    }
    return failure;
}
