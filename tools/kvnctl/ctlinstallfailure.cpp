/*
 * Maps the end of a failed device action to a code and a text. A refused password is recognised
 * first, from the request or from the loginRefused flag; a login that was not possible keeps the
 * default code 1, and other errors come from the request, which must not be null.
 */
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
        failure.text = noPasswordText();
    } else {
        failure.code = request->errorCode();
        failure.text = request->errorText();
    }
    return failure;
}

QString CtlInstallFailure::noPasswordText()
{
    return tr("No password for the session login: give it in a --password-file line "
              "\"HOST PASSWORD\" (HOST alone on its line for an empty password), or run "
              "kvnctl on a terminal to be asked");
}
