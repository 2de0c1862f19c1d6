// The upload root of an unpacked archive from arbitrary top-level listings: one entry per
// line, "d" or "f" then the name. The choice must name a listed folder and a listed file
// with ".rsc" in its name, or nothing.
#include "transfer/UploadRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QList<TopEntry> top;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        top.append({QString::fromUtf8(line.mid(1)), line.at(0) == 'd'});
    }
    const UploadRoot root = choose_upload_root(top);
    const auto listed = [&](const QString &name, bool is_dir) {
        for (const TopEntry &e : top)
            if (e.name == name && e.is_dir == is_dir)
                return true;
        return false;
    };
    if (!root.folder.isEmpty() && !listed(root.folder, true))
        std::abort();
    if (!root.config_file.isEmpty() && (!listed(root.config_file, false) || !root.config_file.contains(QStringLiteral(".rsc")) || root.folder.isEmpty()))
        std::abort();
    if (root.folder.isEmpty() && !root.config_file.isEmpty())
        std::abort();
    if (!root.folder.isEmpty() && top.size() > 2)
        std::abort();
    return 0;
}
