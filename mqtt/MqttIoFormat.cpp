#include "mqtt/MqttIoFormat.h"

#include "iodata/IoValueText.h"
#include "iodata/ValueCodec.h"
#include "mqtt/MqttTopic.h"

namespace MqttIoFormat {

namespace {

// The row the service's own texts are in: decimal, or a bit. The service reads the IO's bytes as
// they stand in the image, under byte order and sign only: the word swap is the IO window's.
std::optional<RowSettings> service_row(const IoEntry &entry)
{
    std::optional<RowSettings> row =
        IoValueText::row_for(entry, entry.is_bit() ? IoValueText::Format::automatic : IoValueText::Format::decimal);
    if (row)
        row->word_order = QStringLiteral("ignored");
    return row;
}

std::optional<RowSettings> window_row(const IoEntry &entry, const QString &format_key)
{
    std::optional<RowSettings> row = IoValueText::row_for(entry, IoValueText::Format::automatic);
    if (row)
        ValueCodec::restore_format(*row, format_key);
    return row;
}

}  // namespace

QString shown_text(const IoEntry &entry, const QString &format_key, const QByteArray &payload)
{
    if (!MqttTopicRules::is_text(payload))
        return {};
    const std::optional<RowSettings> from = service_row(entry);
    const std::optional<RowSettings> to = window_row(entry, format_key);
    if (!from || !to)
        return {};
    const QString text = QString::fromUtf8(payload).trimmed();
    // Only the service's own forms: a payload of "0x10" is nothing the controller published.
    if (!entry.is_bit() && (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("0b"), Qt::CaseInsensitive)))
        return {};
    const std::optional<QVariant> value = IoValueText::parse(*from, text, nullptr);
    return value ? IoValueText::show(*to, *value) : QString();
}

std::optional<QString> set_payload(const IoEntry &entry, const QString &format_key, const QString &typed)
{
    const std::optional<RowSettings> from = window_row(entry, format_key);
    const std::optional<RowSettings> to = service_row(entry);
    if (!from || !to)
        return std::nullopt;
    std::optional<QVariant> value = IoValueText::parse(*from, typed, nullptr);
    // A number typed in decimal into a row shown in another format, as the command line takes it.
    if (!value && !entry.is_bit())
        value = IoValueText::parse(*to, typed, nullptr);
    if (!value || !value->isValid())
        return std::nullopt;
    const QString payload = IoValueText::show(*to, *value);
    if (payload.isEmpty())
        return std::nullopt;
    return payload;
}

}  // namespace MqttIoFormat
