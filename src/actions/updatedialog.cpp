#include "actions/updatedialog.h"

#include "actions/installaction.h"
#include "actions/installsettings.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "ui_fileloader.h"

#include <QFileInfo>
#include <climits>

UpdateDialog::UpdateDialog(QWidget *parent) : InstallDialog(parent), m_install(new InstallAction)
{
    setAction(m_install);
    InstallSettings().applyTo(m_install);
    connect(&m_body, &UploadBody::finished, this, &UpdateDialog::bodyFinished);
    connect(m_install, &InstallAction::writingImage, this, &UpdateDialog::showWriting);
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::setUpload(const QStringList &addresses, const QString &imagePath)
{
    if (!QFileInfo::exists(imagePath)) {
        debugLog(0, "<13>Selected image %s does not exist.\n", qPrintable(imagePath));
        return;
    }
    SoftwareImage image;
    image.load(imagePath);
    setUpload(addresses, image);
}

void UpdateDialog::setUpload(const QStringList &addresses, const SoftwareImage &image)
{
    m_image = image;
    m_install->setDevices(addresses);
    form()->lbStatistic->clear();
    form()->lbAction->setText(tr("Installing \"%1\" ...").arg(image.path()));
}

void UpdateDialog::start()
{
    if (m_install->devices().isEmpty()) {
        accept();
        return;
    }
    // Busy until the body is complete.
    form()->pbTotal->setRange(0, 0);
    m_body.start(m_image);
}

void UpdateDialog::bodyFinished(bool ok)
{
    if (!ok) {
        UiHooks::warning(this, tr("Install software"), m_body.errorString());
        failAll(m_install->devices(), m_body.errorString());
        reject();
        return;
    }
    form()->pbTotal->setRange(0, int(qMin<qint64>(m_body.size(), INT_MAX)));
    m_install->setBodyPath(m_body.path());
    InstallDialog::start();
}

void UpdateDialog::abort()
{
    // Stops the body being built too, and removes what there is of it.
    m_body.cancel();
    InstallDialog::abort();
}

void UpdateDialog::requestStarted(int index, const QString &address)
{
    InstallDialog::requestStarted(index, address);
    debugLog(0, "<13>Install image %s on %s...\n", qPrintable(m_image.path()), qPrintable(address));
}

QString UpdateDialog::resultText() const
{
    return m_install->resultText();
}

QString UpdateDialog::imageHolder() const
{
    return m_install->imageHolder();
}
