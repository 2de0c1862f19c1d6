/*
 * Converts IO values to text and back by building the IO window's RowSettings for an entry and
 * handing the work to ValueCodec. format_of maps a format name. row_for derives a row from the
 * entry and switches it to the requested format where ValueCodec allows it. show passes the value
 * to shown_text. parse chooses the reading by the row's widget kind, reads decimal rows with a
 * "0x" or "0b" prefix as hexadecimal or binary, and turns every rejection into a reason text in
 * error.
 */
#include "iodata/IoValueText.h"

namespace IoValueText {

std::optional<Format> format_of(const QString &name)
{
    // Matching is exact and case-sensitive, and automatic has no name here, so it is never
    // returned.
    static const std::pair<const char *, Format> NAMES[] = {{"text", Format::text},        {"dec", Format::decimal},
                                                           {"hex", Format::hexadecimal},   {"bin", Format::binary},
                                                           {"float", Format::floating}};
    for (const auto &[text, format] : NAMES)
        if (name == QLatin1String(text))
            return format;
    return std::nullopt;
}

std::optional<RowSettings> row_for(const IoEntry &entry, Format format)
{
    // Every format starts from the row the IO window would build for the entry and changes only
    // its display format.
    RowSettings row = RowSettings::from_entry(entry);
    auto shown_as = [&](DisplayFormat display) -> std::optional<RowSettings> {
        // The codec decides which formats a row may take; a refused one yields nothing instead of
        // an altered row.
        if (!ValueCodec::format_allowed(row, display))
            return std::nullopt;
        ValueCodec::apply(row, ValueCodec::format_choice(display), true);
        return row;
    };
    switch (format) {
    // Automatic keeps the window's own widget and format unchanged.
    case Format::automatic: return row;
    case Format::text:
        // Only rows the window already shows as a line edit can be text, so a short IO asked for
        // as text yields nothing.
        if (row.kind() != WidgetKind::LineEdit)
            return std::nullopt;
        return row;
    case Format::decimal:
        // A line-edit row is switched to a number; check boxes and spin boxes are already decimal
        // and are returned as they are.
        if (row.kind() == WidgetKind::LineEdit)
            ValueCodec::apply(row, MenuChoice::AsNumber, true);
        return row;
    case Format::hexadecimal: return shown_as(DisplayFormat::Hexadecimal);
    case Format::binary: return shown_as(DisplayFormat::Binary);
    case Format::floating: return shown_as(DisplayFormat::Float);
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

QString show(const RowSettings &row, const QVariant &image_value)
{
    return ValueCodec::shown_text(row, image_value);
}

namespace {

std::optional<QVariant> fail(QString *error, const QString &text)
{
    // The reason is written only when the caller passed a place for it.
    if (error)
        *error = text;
    return std::nullopt;
}

// A number written with "0x" or "0b" on a decimal row: read in that format instead.
std::optional<RowSettings> prefixed_format(const RowSettings &row, const QString &text)
{
    // Check boxes, rows already in a non-decimal format and text rows are never re-targeted by a
    // prefix.
    if (row.kind() == WidgetKind::CheckBox || row.formatted() || row.struct_type == QLatin1String("text"))
        return std::nullopt;
    // For example " 0X1F" becomes "0x1f" and selects hexadecimal; "12" selects decimal, which
    // means no change.
    const QString t = text.trimmed().toLower();
    const DisplayFormat format = t.startsWith(QLatin1String("0x"))   ? DisplayFormat::Hexadecimal
                                 : t.startsWith(QLatin1String("0b")) ? DisplayFormat::Binary
                                                                     : DisplayFormat::Decimal;
    if (format == DisplayFormat::Decimal)
        return std::nullopt;
    RowSettings formatted = row;
    ValueCodec::apply(formatted, ValueCodec::format_choice(format), true);
    return formatted;
}

}  // namespace

std::optional<QVariant> parse(const RowSettings &row, const QString &text, QString *error)
{
    // The prefix is checked before the widget kind, so a spin-box row given "0x1f" is read by the
    // hexadecimal path and not range-checked as a whole number.
    if (const std::optional<RowSettings> formatted = prefixed_format(row, text))
        return parse(*formatted, text, error);
    switch (row.kind()) {
    case WidgetKind::CheckBox: {
        // Case and surrounding spaces are ignored, so " TRUE " gives true.
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("on"))
            return QVariant(true);
        if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("off"))
            return QVariant(false);
        return fail(error, QStringLiteral("a bit takes 1, 0, true, false, on or off"));
    }
    case WidgetKind::SpinBox: {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        const std::pair<qint64, qint64> range = row.range();
        // With a range of 0 to 255, "256" and "12abc" are both refused; the value is never
        // clamped.
        if (!ok || n < range.first || n > range.second)
            return fail(error, QStringLiteral("takes a whole number from %1 to %2").arg(range.first).arg(range.second));
        // The number is in range, so read_back only converts it to process-image form.
        return ValueCodec::read_back(row, n).first;
    }
    case WidgetKind::LineEdit:
        if (row.struct_type == QLatin1String("text") && !row.formatted()) {
            // A text that does not fit the row's byte length is refused rather than cut.
            if (ValueCodec::check_text(row, text) == TextCheck::Invalid)
                return fail(error, QStringLiteral("takes a text of at most %1 bytes of UTF-8").arg(row.byte_length));
            return ValueCodec::read_back(row, text).first;
        }
        // Line edits that are not plain text rows fall through to the generic reading below.
        break;
    }
    QString log;
    // The codec's log text counts as a refusal too, so a value that read_back had to adjust is not
    // accepted.
    const QVariant value = ValueCodec::read_back(row, text, &log).first;
    if (!log.isEmpty() || !value.isValid()) {
        switch (row.format) {
        case DisplayFormat::Hexadecimal: return fail(error, QStringLiteral("takes %1 bytes in hexadecimal").arg(row.byte_length));
        case DisplayFormat::Binary: return fail(error, QStringLiteral("takes %1 bytes in binary").arg(row.byte_length));
        case DisplayFormat::Float: return fail(error, QStringLiteral("takes a number with \".\" as decimal point, nan, inf or -inf"));
        case DisplayFormat::Decimal: break;
        }
        // Decimal rows, and any format without its own message, get the whole-number message.
        return fail(error, QStringLiteral("takes a whole number that fits into %1 bytes").arg(row.byte_length));
    }
    return value;
}

}  // namespace IoValueText
