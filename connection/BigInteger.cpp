/*
 * Works on integers held as little-endian two's complement byte arrays of any length. Every
 * conversion returns its result through minimal, so equal numbers always get equal bytes. Decimal
 * conversion turns the magnitude into 32-bit limbs, least significant first, and divides or
 * multiplies them in chunks of nine decimal digits.
 */
#include "connection/BigInteger.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bigint {

namespace {

using Limbs = std::vector<uint32_t>;  // magnitude, least significant first

// Negates in place: it inverts each byte and adds one, carrying from the lowest byte upward. A
// carry out of the top byte is dropped.
void negate(QByteArray &bytes)
{
    unsigned carry = 1;
    for (char &c : bytes) {
        const unsigned v = static_cast<unsigned char>(~static_cast<unsigned char>(c)) + carry;
        c = static_cast<char>(v & 0xff);
        carry = v >> 8;
    }
}

// Packs magnitude bytes four to a limb and drops zero limbs at the top, so zero gives an empty
// vector.
Limbs magnitude_limbs(const QByteArray &magnitude_le)
{
    Limbs limbs((magnitude_le.size() + 3) / 4, 0);
    for (int i = 0; i < magnitude_le.size(); ++i)
        limbs[i / 4] |= uint32_t(static_cast<unsigned char>(magnitude_le[i])) << (8 * (i % 4));
    while (!limbs.empty() && limbs.back() == 0)
        limbs.pop_back();
    return limbs;
}

QByteArray limbs_bytes(const Limbs &limbs)
{
    QByteArray out(int(limbs.size() * 4), '\0');
    for (size_t i = 0; i < limbs.size(); ++i)
        for (int b = 0; b < 4; ++b)
            out[int(i * 4 + b)] = static_cast<char>((limbs[i] >> (8 * b)) & 0xff);
    return out;
}

}  // namespace

bool is_negative(const QByteArray &twos_le)
{
    return !twos_le.isEmpty() && (static_cast<unsigned char>(twos_le.back()) & 0x80);
}

// Bytes 0x7f 0x00 become 0x7f. Bytes 0x80 0x00 stay as they are, since 0x80 alone would read as
// negative. Bytes 0xff 0xff become 0xff, so -1 keeps one byte. A single 0x00 becomes empty.
QByteArray minimal(const QByteArray &twos_le)
{
    int n = twos_le.size();
    const bool neg = is_negative(twos_le);
    const char fill = neg ? char(0xff) : char(0);
    // Drop a top byte while the one below it still carries the sign.
    while (n > 0 && twos_le[n - 1] == fill) {
        if (n == 1) {
            if (!neg)
                n = 0;
            break;
        }
        const bool below_neg = static_cast<unsigned char>(twos_le[n - 2]) & 0x80;
        if (below_neg != neg)
            break;
        --n;
    }
    return twos_le.left(n);
}

QByteArray from_int64(qint64 value)
{
    QByteArray out(8, '\0');
    auto u = static_cast<quint64>(value);
    for (int i = 0; i < 8; ++i, u >>= 8)
        out[i] = static_cast<char>(u & 0xff);
    return minimal(out);
}

QByteArray from_bytes(const QByteArray &bytes, bool big_endian, bool is_signed)
{
    QByteArray le = bytes;
    if (big_endian)
        std::reverse(le.begin(), le.end());
    // An unsigned value gets an extra zero byte on top, so a set high bit is not read as a sign.
    // For example, 0xff becomes 0xff 0x00, which is 255; minimal drops the zero byte again when it
    // is not needed.
    if (!is_signed)
        le.append('\0');
    return minimal(le);
}

std::optional<QByteArray> to_bytes(const QByteArray &twos_le, int length, bool big_endian, bool is_signed)
{
    const QByteArray m = minimal(twos_le);
    const bool neg = is_negative(m);
    if (neg && !is_signed)
        return std::nullopt;
    QByteArray out = m;
    // For unsigned output, a zero byte kept only as the sign does not count toward length. So 255,
    // stored as 0xff 0x00, fits one byte as 0xff.
    if (!is_signed && !out.isEmpty() && out.back() == '\0')
        out.chop(1);  // the sign byte of a positive number is not needed without a sign
    if (out.size() > length)
        return std::nullopt;
    // Pads with the sign's fill byte to exactly length bytes, then reverses for big-endian.
    out.append(QByteArray(length - out.size(), neg ? char(0xff) : char(0)));
    if (big_endian)
        std::reverse(out.begin(), out.end());
    return out;
}

QString to_decimal(const QByteArray &twos_le)
{
    QByteArray mag = minimal(twos_le);
    const bool neg = is_negative(mag);
    if (neg)
        negate(mag);
    Limbs limbs = magnitude_limbs(mag);
    if (limbs.empty())
        return QStringLiteral("0");
    // Divides the limbs by 10^9 from the top limb down; each remainder is the next chunk. Chunks
    // below the top one are zero-padded to nine digits. For example, 10^9 gives chunks 0 and 1, so
    // the text is "1" followed by "000000000".
    std::vector<uint32_t> chunks;  // base 1e9, least significant first
    while (!limbs.empty()) {
        uint64_t rem = 0;
        for (size_t i = limbs.size(); i-- > 0;) {
            const uint64_t cur = (rem << 32) | limbs[i];
            limbs[i] = uint32_t(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        chunks.push_back(uint32_t(rem));
        while (!limbs.empty() && limbs.back() == 0)
            limbs.pop_back();
    }
    QString text = neg ? QStringLiteral("-") : QString();
    text += QString::number(chunks.back());
    for (size_t i = chunks.size() - 1; i-- > 0;)
        text += QStringLiteral("%1").arg(chunks[i], 9, 10, QLatin1Char('0'));
    return text;
}

std::optional<QByteArray> from_decimal(QStringView text)
{
    bool neg = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))) {
        neg = text[0] == QLatin1Char('-');
        text = text.mid(1);
    }
    if (text.isEmpty() || text.size() > MAX_DIGITS)
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    Limbs limbs;
    int pos = 0;
    // The first chunk takes the leftover digits so that every later chunk has exactly nine; 12
    // digits are read as 3, then 9. Each chunk multiplies the limbs so far by 10 to the chunk's
    // length and adds the chunk.
    const int first = text.size() % 9 == 0 ? 9 : text.size() % 9;
    for (int len = first; pos < text.size(); pos += len, len = 9) {
        uint32_t chunk = 0, scale = 1;
        for (int i = 0; i < len; ++i) {
            chunk = chunk * 10 + uint32_t(text[pos + i].unicode() - '0');
            scale *= 10;
        }
        uint64_t carry = chunk;
        for (uint32_t &limb : limbs) {
            const uint64_t cur = uint64_t(limb) * scale + carry;
            limb = uint32_t(cur);
            carry = cur >> 32;
        }
        if (carry)
            limbs.push_back(uint32_t(carry));
    }
    QByteArray out = limbs_bytes(limbs);
    // The added zero byte keeps a magnitude whose top bit is set positive before negation. minimal
    // removes it when it is not needed.
    out.append('\0');  // room for the sign
    if (neg)
        negate(out);
    return minimal(out);
}

}  // namespace bigint
