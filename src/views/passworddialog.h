#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QDialogButtonBox;
class QLineEdit;

// Two shapes of one small dialog: "Add KVN" (host and password) and "Enter HTTP
// Password" (one password field per device). It does no validation of its own.
class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    PasswordDialog(const QStringList &hosts, const QStringList &passwords,
                   QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    QString hostText() const;
    QString passwordText() const;
    QStringList passwordList() const;

private:
    QLineEdit *addPasswordField(int row);
    void addButtons(int row);

    QList<QLineEdit *> m_passwordFields;
    QLineEdit *m_hostField = nullptr;
    QLineEdit *m_passwordField = nullptr;
    QStringList m_hosts;
    QStringList m_passwords;
    QDialogButtonBox *m_buttonBox = nullptr;
};
