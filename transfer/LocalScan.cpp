#include "transfer/LocalScan.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Names are decoded once each; full paths are put together from the folder's own path, which
// saves the path objects' copies of every entry.
void walk(const fs::path &dir, const QString &dir_text, int parent, LocalScan &scan)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // The counter stays above the limit, so every enclosing folder stops as well.
        if (scan.over_limit())
            return;
        // The type the directory listing gave (no stat per entry where the file system tells it);
        // links are never followed.
        std::error_code type_ec;
        if (it->is_symlink(type_ec) || type_ec)
            continue;
        const fs::file_type type = it->is_directory(type_ec) ? fs::file_type::directory
                                   : it->is_regular_file(type_ec) ? fs::file_type::regular
                                                                  : fs::file_type::none;
        if (type_ec || type == fs::file_type::none)
            continue;
        const auto &native = it->path().native();
        const auto slash = native.rfind('/');
        const QString name = QFile::decodeName(native.c_str() + (slash == std::string::npos ? 0 : slash + 1));
        QString path = dir_text;
        path += QLatin1Char('/');
        path += name;
        if (type == fs::file_type::directory) {
            scan.entries.append({name, path, true, parent});
            walk(it->path(), path, static_cast<int>(scan.entries.size()) - 1, scan);
        } else {
            ++scan.file_count;
            scan.entries.append({name, std::move(path), false, parent});
        }
    }
}

}  // namespace

LocalScan LocalScan::scan(const QString &root)
{
    LocalScan result;
    QString base = root;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const fs::path path(QFile::encodeName(base).toStdString());
    std::error_code ec;
    result.exists = !root.isEmpty() && fs::is_directory(path, ec);
    if (result.exists) {
        result.entries.reserve(1024);
        walk(path, base == QStringLiteral("/") ? QString() : base, -1, result);
    }
    return result;
}
