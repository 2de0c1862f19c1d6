// Reads arbitrary bytes as a message from the broker: a topic and a payload, split at the first
// NUL. It must never crash or hang; a parsed topic names a known base and an IO without "/", and
// the payload's text for the view is never longer than its limit plus the size note; a payload
// read as a number for the trend is a finite one.
#include "mqtt/LatestValues.h"
#include "mqtt/MqttPayloadNumber.h"
#include "mqtt/MqttTopic.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(bytes, 0, size);
    const std::size_t topic_size = nul ? static_cast<const char *>(nul) - bytes : size;
    const QByteArray topic(bytes, static_cast<int>(topic_size));
    const QByteArray payload = nul ? QByteArray(bytes + topic_size + 1, static_cast<int>(size - topic_size - 1)) : QByteArray();

    static const QSet<QString> bases{QStringLiteral("plant/a"), QStringLiteral("orvo01"), QStringLiteral("a/b/c")};
    const auto parsed = MqttTopicRules::parse(topic, bases);
    if (parsed) {
        if (!bases.contains(parsed->base) || parsed->io.isEmpty() || parsed->io.contains(QLatin1Char('/')))
            std::abort();
        if (MqttTopicRules::set_topic(parsed->base, parsed->io).endsWith(parsed->io.toUtf8()) == false)
            std::abort();
    }
    (void)MqttTopicRules::valid_base(QString::fromUtf8(topic));
    const QString text = MqttTopicRules::payload_text(payload, payload.size());
    if (text.size() > 4 * MqttTopicRules::MAX_SHOWN_CHARS + 64)
        std::abort();

    if (const auto number = MqttPayloadNumber::parse(payload); number && !std::isfinite(*number))
        std::abort();

    LatestValues values(4, 16);
    const std::string topic_text(topic.constData(), static_cast<std::size_t>(topic.size()));
    values.put(topic_text.c_str(), payload.constData(), static_cast<std::size_t>(payload.size()), 0);
    const auto batch = values.take();
    if (batch.updates.size() != 1 || batch.updates[0].payload.size() > 16)
        std::abort();
    return 0;
}
