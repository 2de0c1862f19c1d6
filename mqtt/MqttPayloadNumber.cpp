#include "mqtt/MqttPayloadNumber.h"

#include <cmath>

std::optional<double> MqttPayloadNumber::parse(const QByteArray &payload)
{
    if (payload.size() > MAX_CHARS)
        return std::nullopt;
    const QByteArray text = payload.trimmed();
    if (text == "True" || text == "true")
        return 1.0;
    if (text == "False" || text == "false")
        return 0.0;
    // Digits, a sign, a point and an exponent only: toDouble alone would take "inf" and "nan".
    for (const char c : text)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
            return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}
