// What an upload changes in the controller's program folder, file by file: the folder as it is
// there (unpacked from its download) beside the files about to be sent.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace TreeCompare {

enum class Change {
    Added,      // only in the upload
    Changed,    // in both, other bytes
    Removed,    // only on the controller, and the upload empties the folder first
    Kept,       // only on the controller, and stays there untouched
    Renamed,    // the same bytes under another name, and the old name goes
    Unchanged,  // in both, the same bytes
};

struct FileChange {
    QString name;  // relative, "/" between components; for a rename the new name
    Change change = Change::Unchanged;
    QString old_name;      // Renamed only: the name on the controller
    qint64 old_size = -1;  // -1: not on the controller
    qint64 new_size = -1;  // -1: not in the upload

    bool operator==(const FileChange &) const = default;
};

// One side of the comparison: files relative to `root`, "/" between components.
struct Tree {
    QString root;
    QStringList files;

    // Every regular file below `root`, links left out.
    static Tree of_folder(const QString &root);
};

struct Options {
    // The upload empties the controller's folder first: what only the controller has goes.
    bool remove_others = false;
};

struct Result {
    bool ok = false;
    bool cancelled = false;
    QString error;  // a file that could not be read, named
    // Sorted by name.
    QVector<FileChange> files;

    int count(Change change) const;
    // The upload would leave the controller's files as they are.
    bool nothing_changes() const;
};

// `before` is the controller's folder, `after` what the upload sends. Files are compared by
// size first and by their bytes only when the sizes agree.
Result compare(const Tree &before, const Tree &after, const Options &options = {},
               const std::function<bool()> &cancelled = {});

enum class Same { Yes, No, Unreadable };
Same same_content(const QString &a, const QString &b);

// A file whose first block holds a zero byte or is no UTF-8 text: shown by sizes, never as a
// line diff.
bool looks_binary(const QString &path);

}  // namespace TreeCompare
