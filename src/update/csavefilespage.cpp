/*
 * Lets the user pick a download directory on a wizard page and remembers it in the settings.
 * setWidgets() wires the form's line edit and button to the page and has to run before the slots
 * can work. The button only writes into the line edit, so typed and chosen paths both reach
 * dirChanged(), which stores them and has the wizard ask isComplete() again.
 */
#include "update/csavefilespage.h"

#include "base/appsettings.h"
#include "base/uihooks.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

const char *const CSaveFilesPage::tempPathKey = "UpdateWizard/tempPath";

CSaveFilesPage::CSaveFilesPage(QWidget *parent) : QWizardPage(parent) {}

QString CSaveFilesPage::startDirectory()
{
    const QString stored = ScopedSettings().value(QLatin1String(tempPathKey)).toString();
    if (!stored.isEmpty() && QDir(stored).exists())
        return stored;
    // Not the shared temporary directory: others could place files there under our names.
    return AppSettings::dataDirectory(QStringLiteral("images"));
}

void CSaveFilesPage::setWidgets(QLineEdit *directory, QPushButton *browse)
{
    m_directory = directory;
    registerField(QStringLiteral("DirectoryName"), directory);
    // Filled in before textChanged is connected, so the default is not stored as if the user had
    // chosen it.
    directory->setText(startDirectory());
    connect(directory, &QLineEdit::textChanged, this, &CSaveFilesPage::dirChanged);
    connect(browse, &QPushButton::clicked, this, &CSaveFilesPage::chooseDirectory);
}

bool CSaveFilesPage::isComplete() const
{
    return m_directory && !m_directory->text().isEmpty();
}

void CSaveFilesPage::chooseDirectory()
{
    const QString current = m_directory->text();
    const QString start = QDir(current).exists() ? current : startDirectory();
    const QString chosen = UiHooks::existingDirectory(this, tr("Choose a directory"), start);
    if (!chosen.isEmpty())
        m_directory->setText(chosen);
}

void CSaveFilesPage::dirChanged(const QString &path)
{
    // An emptied field leaves the last stored path alone. A path that does not exist is stored
    // too; startDirectory() passes over it later.
    if (!path.isEmpty())
        ScopedSettings().setValue(QLatin1String(tempPathKey), path);
    emit completeChanged();
}
