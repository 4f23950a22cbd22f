/*
 * Builds a small dialog that collects either a host with its password or one password per listed
 * host, depending on the constructor used. Both constructors create the grid layout first, then
 * add rows through shared helpers, with password fields in column 1 and the buttons in the last
 * row. Callers read the result through the getter that fits the constructor; the getters for the
 * other shape return empty values.
 */
#include "views/passworddialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PasswordDialog::PasswordDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    auto *layout = new QGridLayout(this);
    setWindowTitle(tr("Add KVN"));
    layout->addWidget(new QLabel(tr("Host name or IP address"), this), 0, 0);
    m_hostField = new QLineEdit(this);
    m_hostField->setObjectName(QStringLiteral("hostEdit"));
    m_hostField->setMinimumWidth(200);
    layout->addWidget(m_hostField, 0, 1);
    layout->addWidget(new QLabel(tr("Password"), this), 1, 0);
    m_passwordField = addPasswordField(1);
    addButtons(2);
}

PasswordDialog::PasswordDialog(const QStringList &hosts, const QStringList &passwords,
                               QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_hosts(hosts), m_passwords(passwords)
{
    auto *layout = new QGridLayout(this);
    // Passwords are matched to hosts by index, so they are filled in only when the counts agree;
    // with 3 hosts and 2 passwords the fields stay empty.
    const bool prefill = hosts.size() == passwords.size();
    if (hosts.size() == 1) {
        setWindowTitle(QStringLiteral("%1 ").arg(hosts.first()) + tr("Enter HTTP Password"));
        layout->addWidget(new QLabel(tr("Password"), this), 0, 0);
        m_passwordFields << addPasswordField(0);
    } else {
        setWindowTitle(tr("Enter HTTP Password"));
        layout->addWidget(new QLabel(tr("KVN"), this), 0, 0);
        layout->addWidget(new QLabel(tr("Password"), this), 0, 1);
        for (int i = 0; i < hosts.size(); ++i) {
            layout->addWidget(new QLabel(hosts.at(i), this), i + 1, 0);
            m_passwordFields << addPasswordField(i + 1);
        }
    }
    if (prefill) {
        for (int i = 0; i < m_passwordFields.size(); ++i)
            m_passwordFields.at(i)->setText(passwords.at(i));
    }
    // The headings take row 0 and the hosts the rows after it, so 3 hosts give a row count of 4
    // and the buttons land in row 4.
    addButtons(layout->rowCount());
}

QLineEdit *PasswordDialog::addPasswordField(int row)
{
    auto *field = new QLineEdit(this);
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(200);
    // The cast relies on the constructor having installed a QGridLayout before the first call.
    static_cast<QGridLayout *>(layout())->addWidget(field, row, 1);
    return field;
}

void PasswordDialog::addButtons(int row)
{
    m_buttonBox =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // Enter in any field is OK; Escape cancels (QDialog).
    m_buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
    static_cast<QGridLayout *>(layout())->addWidget(m_buttonBox, row, 0, 1, 2);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString PasswordDialog::hostText() const
{
    return m_hostField ? m_hostField->text() : QString();
}

QString PasswordDialog::passwordText() const
{
    return m_passwordField ? m_passwordField->text() : QString();
}

QStringList PasswordDialog::passwordList() const
{
    // The fields were appended in host order, so entry i belongs to host i.
    QStringList list;
    for (const QLineEdit *field : m_passwordFields)
        list << field->text();
    return list;
}
