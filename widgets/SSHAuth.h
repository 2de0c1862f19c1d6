// Asks for the SSH user name and password of a connection; can keep the password in the
// system credential store so that later logins skip the dialog.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class diag_sshauth;
}

class SSHAuth final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(SSHAuth)

public:
    // Without a service name the credential store is never touched.
    explicit SSHAuth(const QString &user_name = {}, const std::optional<QString> &service_name = std::nullopt,
                     QWidget *parent = nullptr);
    ~SSHAuth() override;

    // Accepted at once, without showing the dialog, when the store holds a password.
    int exec() override;
    // Runs just before the dialog would be shown; false ends exec as Rejected without showing it
    // (a host that is not trusted gets no password typed for it).
    void set_before_asking(std::function<bool()> before_asking) { before_asking_ = std::move(before_asking); }
    void accept() override;
    void remove_saved_password();

    bool in_keyring() const { return _in_keyring; }
    QString password() const;
    QString username() const;

private:
    std::unique_ptr<Ui::diag_sshauth> ui_;
    std::optional<QString> _service_name;
    bool _in_keyring = false;
    std::function<bool()> before_asking_;

    int ask();
};
