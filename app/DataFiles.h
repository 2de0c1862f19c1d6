// Where the program's data files are (locale/, open-source-licenses/, examples/): beside the
// program in the build tree, in <prefix>/share/pellicon when installed (/usr, /usr/local or a
// folder of the user's choice), or in a standard data location. Found through Qt, so the same
// rule serves every platform Qt runs on.
#pragma once

#include <QString>
#include <QStringList>

namespace DataFiles {

// The folders searched, in order, for a program in `program_dir`: the program's own folder,
// ../share/pellicon beside it, then pellicon/ in each standard data location.
QStringList search_dirs(const QString &program_dir);

// What is looked for. The kind counts: /usr/bin, where an installed program is, holds the
// program "locale" as a file.
enum class Kind { File, Folder };

// The first searched folder holding `relative` of that kind, as a path to it; empty when none does.
QString find(const QString &relative, Kind kind, const QStringList &dirs);

// The same for the running program (needs the application object).
QString find(const QString &relative, Kind kind);
QStringList search_dirs();

}  // namespace DataFiles
