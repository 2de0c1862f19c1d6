/*
 * Checks names from outside before they are joined to a local folder, turns a safe one into a path
 * below it, and makes a file list sorted with no repeats.
 */
#include "transfer/TransferNames.h"

#include <QDir>
#include <QRegularExpression>

namespace TransferNames {

bool is_safe_relative_name(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return false;
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // "C:x" is relative to the current folder of drive C on Windows: never below our root.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    bool names_something = false;
    for (const QString &part : name.split(separators)) {
        if (part == QLatin1String(".."))
            return false;
        // A part counts only if it is neither empty nor "."; "./" splits into "." and "" and so is
        // refused.
        names_something = names_something || (!part.isEmpty() && part != QLatin1String("."));
    }
    // "." or "a/.." would be the folder itself.
    return names_something;
}

QString local_target(const QString &root, const QString &remote_name)
{
    if (!is_safe_relative_name(remote_name))
        return {};
    QString relative = remote_name;
    // Backslashes become "/" first so that cleanPath, which folds doubled "/" and drops "." parts,
    // treats both separators alike.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(root + QLatin1Char('/') + relative);
}

QStringList sorted_unique(QStringList names)
{
    names.sort();
    // std::unique drops only adjacent repeats, hence the sort before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace TransferNames
