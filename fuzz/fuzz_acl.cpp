// Reads arbitrary text as an access list. It must never crash or hang; what it would save must
// be valid entries with distinct patterns, and reading that again must give the same text.
#include "admin/AclList.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the server's highest level.
    const int highest = data[0] % 10;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    AclList list(0, highest);
    list.add_text(text);

    QSet<QString> patterns;
    for (const AclEntry &entry : list.entries()) {
        if (patterns.contains(entry.pattern))
            std::abort();
        patterns.insert(entry.pattern);
        if (entry.valid && !list.is_valid(entry.text()))
            std::abort();
        (void)AclList::matches(entry.pattern, QStringLiteral("192.168.0.10"));
    }
    const QString saved = list.text();
    AclList again(0, highest);
    again.add_text(saved);
    if (again.has_invalid() || again.text() != saved)
        std::abort();
    if (saved.startsWith(QLatin1Char(' ')) || saved.endsWith(QLatin1Char(' ')) || saved.contains(QStringLiteral("  ")))
        std::abort();
    return 0;
}
