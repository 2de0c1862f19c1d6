// Remote and archive names from arbitrary bytes: a name the check accepts must land below the
// folder it is joined to, whatever it holds.
#include "transfer/TransferNames.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString root = QStringLiteral("/srv/plc/dev");
    const QString target = TransferNames::local_target(root, name);
    const bool safe = TransferNames::is_safe_relative_name(name);
    if (safe != !target.isEmpty())
        std::abort();
    if (!safe)
        return 0;
    // Strictly inside the root, never the root itself nor above it.
    if (!target.startsWith(root + QLatin1Char('/')))
        std::abort();
    if (QDir::cleanPath(target) != target || target.contains(QStringLiteral("/../")))
        std::abort();
    return 0;
}
