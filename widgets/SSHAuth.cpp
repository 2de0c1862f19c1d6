/*
 * Gets an SSH user name and password, from the credential store when a service name is given, or
 * else from the dialog. exec tries the store first and shows the dialog only when no password is
 * stored or reading it fails. accept may write the typed password back. _in_keyring records
 * whether the password is in the store, as far as the last read or write showed.
 */
#include "widgets/SSHAuth.h"

#include "connection/PasswordStore.h"
#include "widgets/MessageBoxes.h"

#include "ui_diag_sshauth.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "sshauth")
}

SSHAuth::SSHAuth(const QString &user_name, const std::optional<QString> &service_name, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::diag_sshauth>()), _service_name(service_name)
{
    ui_->setupUi(this);
    ui_->txt_username->setText(user_name);
    // The save check box makes sense only when there is a store entry to save to.
    ui_->cbx_save_password->setVisible(_service_name.has_value());
    // With a user name given, the password is what is asked for.
    if (!user_name.isEmpty())
        ui_->txt_password->setFocus();
}

SSHAuth::~SSHAuth() = default;

QString SSHAuth::password() const { return ui_->txt_password->text(); }

QString SSHAuth::username() const { return ui_->txt_username->text(); }

int SSHAuth::exec()
{
    // With no service name, the store is skipped and the dialog is shown.
    if (!_service_name)
        return ask();
    try {
        const std::optional<QString> stored = PasswordStore::read(*_service_name, username());
        // An empty stored password counts as none, so the dialog is shown.
        if (stored && !stored->isEmpty()) {
            _in_keyring = true;
            ui_->txt_password->setText(*stored);
            return QDialog::Accepted;
        }
    } catch (const PasswordStoreError &e) {
        qCCritical(lc, "Can not read password from the password store: %s", e.what());
        // A failed read is only logged; the user is asked instead.
        _in_keyring = false;
    }
    return ask();
}

int SSHAuth::ask()
{
    // The hook can stop exec before anything is shown, ending it as Rejected.
    if (before_asking_ && !before_asking_())
        return QDialog::Rejected;
    return QDialog::exec();
}

void SSHAuth::accept()
{
    if (_service_name && ui_->cbx_save_password->isChecked()) {
        try {
            PasswordStore::write(*_service_name, username(), password());
            _in_keyring = true;
        } catch (const PasswordStoreError &e) {
            qCCritical(lc, "Can not save password to the password store: %s", e.what());
            _in_keyring = false;
            // The warning does not stop the dialog: it is still accepted with the typed password,
            // just not stored.
            MessageBoxes::warning(this, tr("Cannot save password"),
                                  tr("Cannot save password to operating system's password store.\n\n"
                                     "The operating system may not support saving passwords. This could be due "
                                     "to missing libraries or programs.\n\nThis is not a Pellicon error."));
        }
    }
    QDialog::accept();
}

void SSHAuth::remove_saved_password()
{
    if (!_service_name)
        return;
    try {
        // A failed removal is only logged; no box is shown.
        PasswordStore::remove(*_service_name, username());
    } catch (const PasswordStoreError &e) {
        qCCritical(lc, "Can not remove password from the password store: %s", e.what());
    }
}
