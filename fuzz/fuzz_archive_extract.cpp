// Unpacking arbitrary bytes as a ZIP and as a TAR (in any compression) with small limits:
// whatever the archive holds, only folders and regular files land in the unpack folder, within
// the limits, and nothing else.
#include "transfer/ArchiveExtract.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir work;
    const QString input = work.filePath(QStringLiteral("input"));
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
            std::abort();
    }
    ArchiveExtract::Limits limits;
    limits.max_total_bytes = 4 << 20;
    limits.max_entry_bytes = 1 << 20;
    limits.max_entries = 200;
    for (const auto format : {ArchiveExtract::Format::Zip, ArchiveExtract::Format::Tar}) {
        ArchiveExtract::is_archive(input, format);
        const QString target = work.filePath(QStringLiteral("out"));
        QDir().mkpath(target);
        const ArchiveExtract::Result result = ArchiveExtract::extract(input, format, target, limits);
        qint64 total = 0;
        QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.isSymLink() || !(info.isDir() || info.isFile()))
                std::abort();
            if (info.isFile()) {
                if (info.size() > limits.max_entry_bytes)
                    std::abort();
                total += info.size();
            }
        }
        if (result.ok && total > limits.max_total_bytes)
            std::abort();
        QDir(target).removeRecursively();
        // Nothing beside the input and the unpack folder.
        if (QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 1)
            std::abort();
    }
    return 0;
}
