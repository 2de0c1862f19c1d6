// A program archive made ready for the controller and sent to it, without widgets: the program
// dialog and the command line upload by the same rules (secure unpacking, the upload root, one
// gzip member per file, the optional removal of every program file first).
#pragma once

#include "transfer/ArchiveExtract.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <optional>

class ServerProxy;

namespace ProgramUpload {

// One file of the program: where it lies here and the name it gets on the controller.
struct File {
    QString path;
    QString name;
};

// `files` are relative to `folder`; each is sent under its name relative to `root` (a folder of
// `folder`, empty for the folder itself). Files outside `root`, such as the Lumexa configuration
// beside it, stay behind.
QVector<File> files_below_root(const QString &folder, const QStringList &files, const QString &root);

// The format of a program archive by its content, not its name; nothing when it is neither.
std::optional<ArchiveExtract::Format> archive_format(const QString &path);

struct Unpacked {
    bool ok = false;
    bool cancelled = false;
    QString error;        // why nothing can be sent; empty when ok
    QStringList skipped;  // entries left out, as ArchiveExtract reports them
    QVector<File> files;  // what goes to the controller, in the order of the walk
    QString config_file;  // the Lumexa configuration beside the program folder; empty: none
};

// Unpacks `archive` into the existing, empty folder `target` and chooses what is sent. An
// archive without any file is refused.
Unpacked unpack(const QString &archive, const QString &target, const ArchiveExtract::Progress &progress = {});

struct Sent {
    enum class Outcome { done, cancelled, refused, failed, unreachable };
    Outcome outcome = Outcome::failed;
    QString reason;  // for people; empty when done
    int files_sent = 0;
};

// Sends the files to one controller, each compressed on its own; with `remove_all` the
// controller's program files are removed first. Stops at the first file the controller refuses
// or the first failed call; what was sent before stays there. `file_sent` is told after each file.
Sent send(ServerProxy &proxy, const QVector<File> &files, bool remove_all, const std::atomic<bool> *cancel = nullptr,
          const std::function<void(int sent)> &file_sent = {});

}  // namespace ProgramUpload
