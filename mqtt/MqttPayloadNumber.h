// The number a payload names, for plotting: the service publishes a value as Python's text of
// it, a decimal integer or fraction, or "True"/"False" for a bit.
#pragma once

#include <QByteArray>

#include <optional>

namespace MqttPayloadNumber {

// The longest payload read as a number; longer ones are text.
constexpr int MAX_CHARS = 64;

// A decimal integer or fraction (C locale, an exponent allowed) or "True"/"False" (also in
// lower case), blanks around it ignored; nothing for anything else, NaN and infinity included.
std::optional<double> parse(const QByteArray &payload);

}  // namespace MqttPayloadNumber
