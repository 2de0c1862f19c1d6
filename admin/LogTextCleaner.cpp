#include "admin/LogTextCleaner.h"

namespace {

constexpr char16_t ESC = 0x1b;
constexpr char16_t BEL = 0x07;
constexpr char16_t CSI_C1 = 0x9b;  // the one-character form of "ESC ["
constexpr char16_t NUL_PICTURE = 0x2400;

enum class Scan {
    Complete,    // a whole sequence; `end` is behind it
    Unfinished,  // the text ends inside it
    Invalid,     // not a sequence; only the escape character goes
};

// Scans the escape sequence at `at` (an ESC or a C1 CSI).
Scan scan_sequence(const QString &text, int at, int *end)
{
    const int size = text.size();
    int i = at + 1;
    bool csi = text[at] == QChar(CSI_C1);
    if (!csi) {
        if (i >= size)
            return Scan::Unfinished;
        const char16_t kind = text[i].unicode();
        if (kind == '[') {
            csi = true;
            ++i;
        } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
            // A string (window title, device control): up to BEL or "ESC \".
            for (++i; i < size; ++i) {
                if (text[i] == QChar(BEL)) {
                    *end = i + 1;
                    return Scan::Complete;
                }
                if (text[i] == QChar(ESC)) {
                    if (i + 1 >= size)
                        return Scan::Unfinished;
                    *end = text[i + 1] == QLatin1Char('\\') ? i + 2 : i;
                    return Scan::Complete;
                }
            }
            return Scan::Unfinished;
        } else {
            // ESC, intermediates 0x20-0x2F, one final 0x30-0x7E ("ESC ( B", "ESC 7", ...).
            while (i < size && text[i].unicode() >= 0x20 && text[i].unicode() <= 0x2f)
                ++i;
            if (i >= size)
                return Scan::Unfinished;
            if (text[i].unicode() >= 0x30 && text[i].unicode() <= 0x7e) {
                *end = i + 1;
                return Scan::Complete;
            }
            return Scan::Invalid;
        }
    }
    // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, one final 0x40-0x7E.
    while (i < size && text[i].unicode() >= 0x30 && text[i].unicode() <= 0x3f)
        ++i;
    while (i < size && text[i].unicode() >= 0x20 && text[i].unicode() <= 0x2f)
        ++i;
    if (i >= size)
        return Scan::Unfinished;
    if (text[i].unicode() >= 0x40 && text[i].unicode() <= 0x7e) {
        *end = i + 1;
        return Scan::Complete;
    }
    return Scan::Invalid;
}

}  // namespace

QString LogTextCleaner::clean(const QString &piece)
{
    const QString text = pending_.isEmpty() ? piece : pending_ + piece;
    pending_.clear();
    QString out;
    out.reserve(text.size());
    const int size = text.size();
    int plain_from = 0;
    for (int i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != ESC && c != CSI_C1 && c != 0 && c != '\r')
            continue;
        out.append(QStringView(text).mid(plain_from, i - plain_from));
        plain_from = i + 1;
        if (c == 0) {
            out.append(QChar(NUL_PICTURE));
            continue;
        }
        if (c == '\r')
            continue;
        int end = i + 1;
        switch (scan_sequence(text, i, &end)) {
        case Scan::Complete:
            i = end - 1;
            plain_from = end;
            break;
        case Scan::Unfinished:
            if (size - i <= MAX_SEQUENCE) {
                pending_ = text.mid(i);
                return out;
            }
            break;  // too long for a sequence: the escape goes, the rest is text
        case Scan::Invalid:
            break;
        }
    }
    out.append(QStringView(text).mid(plain_from));
    return out;
}
