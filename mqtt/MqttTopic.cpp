/*
 * Rules for the service's topics and payloads. These cover UTF-8 checks, valid base topics,
 * splitting a topic into base, kind and IO name, building the set topic, and a short display text
 * for a payload.
 */
#include "mqtt/MqttTopic.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <climits>

namespace MqttTopicRules {

namespace {

QString tr(const char *text, int n = -1)
{
    // n picks the plural form of a "%n" text.
    return QCoreApplication::translate("MqttTopicRules", text, nullptr, n);
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is invalid (overlong forms,
// surrogates and code points past U+10FFFF included).
int sequence_length(const unsigned char *s, int size, int i)
{
    // The lead byte gives the length and the smallest code point allowed at that length, so an
    // overlong form such as C0 80 decodes to 0, below 0x80, and is refused.
    const unsigned char c = s[i];
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off at the end of the data is invalid.
    if (i + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (s[i + k] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool scan_utf8(const QByteArray &text, bool allow_controls)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.constData());
    const int size = text.size();
    for (int i = 0; i < size;) {
        // Only lead bytes reach this test, since continuation bytes are skipped by length; NUL is
        // refused even when controls are allowed.
        if (s[i] == 0 || (!allow_controls && (s[i] < 0x20 || s[i] == 0x7F) && s[i] != '\t'))
            return false;
        const int length = sequence_length(s, size, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace

bool valid_utf8(const QByteArray &text)
{
    return scan_utf8(text, true);
}

bool is_text(const QByteArray &payload)
{
    return scan_utf8(payload, false);
}

bool valid_base(const QString &base)
{
    if (base.isEmpty() || base.contains(QLatin1Char('+')) || base.contains(QLatin1Char('#'))
        || base.contains(QChar(0)))
        return false;
    const QByteArray utf8 = base.toUtf8();
    // Keeps the base well below the 65535-byte limit of an MQTT string, leaving room for the kind
    // and the IO name.
    if (!valid_utf8(utf8) || utf8.size() > 60000)
        return false;
    // An empty level comes from a leading, trailing or doubled slash: "a//b" splits into "a", "",
    // "b".
    return !base.split(QLatin1Char('/')).contains(QString());
}

std::optional<MqttTopic> parse(const QByteArray &topic, const QSet<QString> &bases)
{
    if (!valid_utf8(topic))
        return std::nullopt;
    // "plant/a/io/temp" gives name_at at the last slash, kind_at at the one before, kind "io",
    // base "plant/a" and io "temp"; an empty base or IO name is refused.
    const int name_at = topic.lastIndexOf('/');
    if (name_at <= 0 || name_at + 1 >= topic.size())
        return std::nullopt;
    const int kind_at = topic.lastIndexOf('/', name_at - 1);
    if (kind_at <= 0)
        return std::nullopt;
    const QByteArray kind = topic.mid(kind_at + 1, name_at - kind_at - 1);
    MqttTopic found;
    if (kind == "io")
        found.kind = MqttTopicKind::Periodic;
    else if (kind == "event")
        found.kind = MqttTopicKind::Event;
    else if (kind == "set")
        found.kind = MqttTopicKind::Set;
    else
        return std::nullopt;
    // The base is everything before the kind, so bases with several levels work.
    found.base = QString::fromUtf8(topic.constData(), kind_at);
    if (!bases.contains(found.base))
        return std::nullopt;
    found.io = QString::fromUtf8(topic.constData() + name_at + 1, topic.size() - name_at - 1);
    return found;
}

QByteArray set_topic(const QString &base, const QString &output)
{
    return base.toUtf8() + "/set/" + output.toUtf8();
}

QString payload_text(const QByteArray &payload, qint64 full_size)
{
    const bool cut_at_broker = full_size > payload.size();
    if (valid_utf8(payload)) {
        QString text;
        const QString whole = QString::fromUtf8(payload);
        int used = 0;
        // Control characters become "\xNN", four characters each, so the text can run up to three
        // past MAX_SHOWN_CHARS.
        for (; used < whole.size() && text.size() < MAX_SHOWN_CHARS; ++used) {
            const QChar c = whole.at(used);
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                text += c;
        }
        if (used < whole.size() || cut_at_broker)
            return tr("%1… (%n bytes)", static_cast<int>(std::min<qint64>(full_size, INT_MAX))).arg(text);
        return text;
    }
    // Each byte takes three characters ("hh "), so MAX_SHOWN_CHARS / 3 bytes fit; the ellipsis
    // marks a message longer than that.
    const QByteArray hex = payload.left(MAX_SHOWN_CHARS / 3).toHex(' ');
    return tr("binary: %1%2 (%n bytes)", static_cast<int>(std::min<qint64>(full_size, INT_MAX)))
        .arg(QString::fromLatin1(hex), full_size > MAX_SHOWN_CHARS / 3 ? QStringLiteral("…") : QString());
}

}  // namespace MqttTopicRules
