// Single files travel gzip-compressed in both directions.
#pragma once

#include <QByteArray>

#include <optional>

namespace Gzip {

// The whole content in one gzip member. Level 1: program files are mostly text, which
// compresses well even at the fastest level, and big archives should not wait on it.
QByteArray compress(const QByteArray &data, int level = 1);

// The content of every gzip member in `data`; nothing when it is no valid gzip or when it
// would unpack to more than `limit` bytes.
std::optional<QByteArray> decompress(const QByteArray &data, qint64 limit);

}  // namespace Gzip
