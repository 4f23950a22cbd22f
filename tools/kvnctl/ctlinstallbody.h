#pragma once

#include "actions/softwareimage.h"
#include "actions/uploadbody.h"

#include <QObject>
#include <QString>

// The upload body of an installation, shared by every device of the run: built once, and
// only when the first device that takes the current protocol needs it, so that a run that
// sends nothing (a dry run, devices that already have the version) writes nothing either.
class CtlInstallBody : public QObject
{
    Q_OBJECT
public:
    explicit CtlInstallBody(const SoftwareImage &image, QObject *parent = nullptr);

    // Asks for the body; ready() follows from the event loop (at once when it is built).
    void request();
    QString path() const { return m_body.path(); }
    QString errorString() const { return m_body.errorString(); }

signals:
    void ready(bool ok);

private:
    void built(bool ok);

    enum State { NotStarted, Building, Built, Failed };

    SoftwareImage m_image;
    UploadBody m_body;
    State m_state = NotStarted;
};
