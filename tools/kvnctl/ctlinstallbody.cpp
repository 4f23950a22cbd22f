/*
 * Builds the shared upload body at most once, going from NotStarted through Building to Built or
 * Failed. Requests made during the build share its one ready(); later ones get a queued ready()
 * with the kept result, so a failed build is not retried.
 */
#include "ctlinstallbody.h"

#include <QMetaObject>

CtlInstallBody::CtlInstallBody(const SoftwareImage &image, QObject *parent)
    : QObject(parent), m_image(image)
{
    connect(&m_body, &UploadBody::finished, this, &CtlInstallBody::built);
}

void CtlInstallBody::request()
{
    switch (m_state) {
    case NotStarted:
        m_state = Building;
        m_body.start(m_image);
        break;
    case Building:
        break;
    case Built:
    case Failed:
        QMetaObject::invokeMethod(
            this, [this] { emit ready(m_state == Built); }, Qt::QueuedConnection);
        break;
    }
}

void CtlInstallBody::built(bool ok)
{
    m_state = ok ? Built : Failed;
    emit ready(ok);
}
