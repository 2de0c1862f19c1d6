// Reads arbitrary text as what a user typed into an output shown in hexadecimal, binary or
// float, and arbitrary bytes as an IO's value. It must never crash; a text the row accepts must
// pass its validator and mean bytes that show as a text meaning the same bytes again; bytes must
// read back from their shown text as they were (every NaN shows as "nan" and is left out).
#include "iodata/ValueCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool is_nan_text(const QString &text)
{
    return text == QLatin1String("nan");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the row: length, format, byte order, sign and word order.
    static constexpr int LENGTHS[] = {1, 2, 3, 4, 8, 16};
    const int length = LENGTHS[data[0] % 6];
    const DisplayFormat format = data[0] / 6 % 3 == 0 ? DisplayFormat::Hexadecimal
                                 : data[0] / 6 % 3 == 1 ? DisplayFormat::Binary
                                                        : DisplayFormat::Float;
    IoEntry entry;
    entry.name = QStringLiteral("io");
    entry.byte_length = length;
    entry.byte_order = data[1] & 1 ? QStringLiteral("big") : QStringLiteral("little");
    entry.is_signed = data[1] & 2;
    entry.word_order = data[1] & 4 ? QStringLiteral("big") : QStringLiteral("little");
    RowSettings row = RowSettings::from_entry(entry);
    ValueCodec::apply(row, ValueCodec::format_choice(format), true);
    if (!row.formatted())
        return 0;  // float of a length that has none

    const QByteArray rest(reinterpret_cast<const char *>(data + 2), static_cast<int>(size - 2));
    const QString typed = QString::fromUtf8(rest);
    const QVariant bytes = ValueCodec::read_back(row, typed).first;
    if (bytes.isValid()) {
        if (ValueCodec::check_text(row, typed) != TextCheck::Acceptable || bytes.toByteArray().size() != length)
            std::abort();
        RowSettings shown_row = row;
        const QString text = ValueCodec::show(shown_row, bytes, {}).value.toString();
        if (!is_nan_text(text) && ValueCodec::read_back(row, text).first != bytes)
            std::abort();
    } else if (ValueCodec::check_text(row, typed) == TextCheck::Acceptable) {
        std::abort();
    }

    if (rest.size() >= length) {
        const QByteArray value = rest.left(length);
        RowSettings shown_row = row;
        const QString text = ValueCodec::show(shown_row, value, {}).value.toString();
        if (text.isEmpty() || (!is_nan_text(text) && ValueCodec::read_back(row, text).first != QVariant(value)))
            std::abort();
    }
    return 0;
}
