// IO values as text outside the IO windows (the command line): shown as the IO window shows
// them, and read from text by the same codec, strictly - a text that is no value of the IO is
// refused, never clamped or cut.
#pragma once

#include "iodata/ValueCodec.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace IoValueText {

// How a value is written; `automatic` is the IO window's own choice for the IO (a check box, a
// decimal number, or text for IOs longer than 4 bytes).
enum class Format { automatic, text, decimal, hexadecimal, binary, floating };

// "text", "dec", "hex", "bin" or "float"; nothing for any other name.
std::optional<Format> format_of(const QString &name);

// The row of the IO window for `entry`, shown in `format`; nothing when the IO cannot have it
// (a bit has no format; float needs 4 or 8 bytes; text needs more than 4).
std::optional<RowSettings> row_for(const IoEntry &entry, Format format);

// The text of a value in process-image form; empty when its bytes cannot be shown.
QString show(const RowSettings &row, const QVariant &image_value);

// The value in process-image form that `text` means for the row, or nothing with the reason in
// `error`. Bits take 1, 0, true, false, on and off; a number row in decimal also takes "0x"
// and "0b" numbers.
std::optional<QVariant> parse(const RowSettings &row, const QString &text, QString *error);

}  // namespace IoValueText
