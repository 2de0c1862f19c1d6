#include "transfer/LocalScan.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

QString decode(const fs::path &path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

void walk(const fs::path &dir, int parent, LocalScan &scan)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // The counter stays above the limit, so every enclosing folder stops as well.
        if (scan.over_limit())
            return;
        std::error_code type_ec;
        const fs::file_status status = it->symlink_status(type_ec);
        if (type_ec)
            continue;
        const fs::path &path = it->path();
        if (fs::is_directory(status)) {
            scan.entries.append({decode(path.filename()), decode(path), true, parent});
            walk(path, static_cast<int>(scan.entries.size()) - 1, scan);
        } else if (fs::is_regular_file(status)) {
            ++scan.file_count;
            scan.entries.append({decode(path.filename()), decode(path), false, parent});
        }
    }
}

}  // namespace

LocalScan LocalScan::scan(const QString &root)
{
    LocalScan result;
    const fs::path base(QFile::encodeName(root).toStdString());
    std::error_code ec;
    result.exists = !root.isEmpty() && fs::is_directory(base, ec);
    if (result.exists)
        walk(base, -1, result);
    return result;
}
