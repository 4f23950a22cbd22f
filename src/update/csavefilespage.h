#pragma once

#include <QWizardPage>

class QLineEdit;
class QPushButton;

// The wizard's page of the download directory: the field "DirectoryName", a chooser, and
// the setting "UpdateWizard/tempPath" that remembers the choice. Complete with a directory.
class CSaveFilesPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CSaveFilesPage(QWidget *parent = nullptr);

    // The form's widgets (built after the page itself); fills in the starting directory.
    void setWidgets(QLineEdit *directory, QPushButton *browse);
    bool isComplete() const override;

    // The remembered directory when it exists, else a folder of the program's own.
    static QString startDirectory();
    static const char *const tempPathKey;

private slots:
    void chooseDirectory();
    void dirChanged(const QString &path);

private:
    QLineEdit *m_directory = nullptr;
};
