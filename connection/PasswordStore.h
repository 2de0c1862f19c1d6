// The system credential store, used synchronously: read, write and delete a password by
// service name and user name. Failures are thrown as PasswordStoreError with the store's text.
#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

class PasswordStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace PasswordStore {

// The password, or nullopt when the store holds none for (service, user).
std::optional<QString> read(const QString &service, const QString &user);
void write(const QString &service, const QString &user, const QString &password);
void remove(const QString &service, const QString &user);

// "pellicon.<organisation>_<internal id>": the entry of one saved connection.
QString service_name(const QString &internal_id);

}  // namespace PasswordStore
