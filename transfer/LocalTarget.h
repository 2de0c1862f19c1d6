// Files written below a chosen local folder under names that come from outside (the
// controller's file list). Every folder on the way is opened without following symbolic links,
// so a link already in the folder ("lib -> ../elsewhere", "cfg.py -> /some/file") stops the
// write instead of leading it out of the folder or onto another file.
#pragma once

#include <QByteArray>
#include <QString>

namespace LocalTarget {

enum class Problem {
    None,
    Link,       // a component of the path is a symbolic link
    NotFolder,  // a component that must be a folder is something else
    NotFile,    // the target itself is a folder, a device or the like
    Failed,     // the system refused (see `error`)
};

struct Result {
    Problem problem = Problem::None;
    // The local path that stops the write, for Link, NotFolder and NotFile.
    QString path;
    // The system's reason, for Failed.
    QString error;
    // A plain file is already there (inspect) or was replaced (write).
    bool exists = false;

    bool ok() const { return problem == Problem::None; }
};

// Looks at `relative` ("/" between components, no ".." component) below the folder `root`
// without changing anything.
Result inspect(const QString &root, const QString &relative);

// Writes `content` to `relative` below `root`: makes missing folders one at a time and replaces
// an existing file in one step (its permissions kept), never through a link.
Result write(const QString &root, const QString &relative, const QByteArray &content);

}  // namespace LocalTarget
