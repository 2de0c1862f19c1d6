// The line diff of two file versions from the controller and the computer: any bytes on either
// side give a diff whose lines account for both texts, and no crash or endless search.
#include "transfer/TextDiff.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int lines_in(const QByteArray &text) { return text.count('\n') + (text.isEmpty() || text.endsWith('\n') ? 0 : 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The two versions are the input's halves around its first zero byte, or its two halves.
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    int cut = input.indexOf('\0');
    const QByteArray before = cut < 0 ? input.left(input.size() / 2) : input.left(cut);
    const QByteArray after = cut < 0 ? input.mid(input.size() / 2) : input.mid(cut + 1);

    for (int context : {0, 3}) {
        const QString diff = TextDiff::unified(before, after, context);
        if ((before == after) != diff.isEmpty())
            std::abort();
        int removed = 0;
        int added = 0;
        // Lines of the diff start with their mark; a line of the texts may hold other line
        // breaks only as '\n', which split_lines already took.
        for (const QString &line : diff.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('-')))
                ++removed;
            else if (line.startsWith(QLatin1Char('+')))
                ++added;
        }
        if (removed > lines_in(before) || added > lines_in(after))
            std::abort();
        if (before != after && removed + added == 0)
            std::abort();
    }
    return 0;
}
