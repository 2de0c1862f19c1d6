// Integers of any size as little-endian two's complement bytes, the form in which pickles carry
// long integers and in which the watch mode shows number rows wider than 64 bits.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bigint {

// Longest decimal text accepted (Python's own limit for int/str conversion).
inline constexpr int MAX_DIGITS = 4300;

// The shortest two's complement form of the same number (empty for 0).
QByteArray minimal(const QByteArray &twos_le);
QByteArray from_int64(qint64 value);
// Bytes read as an unsigned or signed integer in the given byte order, as two's complement.
QByteArray from_bytes(const QByteArray &bytes, bool big_endian, bool is_signed);
// The number in exactly `length` bytes, or nothing when it does not fit (unsigned: no
// negative numbers).
std::optional<QByteArray> to_bytes(const QByteArray &twos_le, int length, bool big_endian, bool is_signed);
bool is_negative(const QByteArray &twos_le);

QString to_decimal(const QByteArray &twos_le);
// Optional sign and decimal digits, nothing else; nothing when not a number or too long.
std::optional<QByteArray> from_decimal(QStringView text);

}  // namespace bigint
