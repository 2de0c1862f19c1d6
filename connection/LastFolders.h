// Where file dialogs start: each purpose (program upload, Lumexa file, snapshots, ...) in the
// folder last used for it, never in the program's working directory, which means nothing to
// a user who started the program from a menu. A connection's own last folder, when it has
// one, comes first; then the folder last chosen for the purpose on any connection; the very
// first time the user's documents folder, or home.
#pragma once

#include <QString>

class SettingsStore;

class LastFolders final {
public:
    // Works on `store`; the program's store when null.
    explicit LastFolders(SettingsStore *store = nullptr);

    // The path a dialog for `purpose` starts with. `suggested` is the caller's idea: a file
    // name, a path from the connection's record, or nothing. An absolute path whose folder
    // exists is kept; otherwise its file name goes into the folder last used for the purpose.
    QString start_path(const QString &purpose, const QString &suggested, bool folder_wanted = false) const;
    // Remembers the folder of what the user chose (or the folder chosen) for `purpose`.
    void remember(const QString &purpose, const QString &chosen, bool folder_chosen = false);

    // The user's documents folder when it exists, else home.
    static QString first_folder();

private:
    QString last_folder(const QString &purpose) const;

    SettingsStore &store_;
};
