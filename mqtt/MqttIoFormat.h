// Payloads read and written in the IO's format, when the controller's IO description is known.
// The service publishes an IO's value as decimal text under the IO's byte order and sign (a bit as
// "0"/"1" or "True"/"False") and takes the same on its "set" topic; the IO windows show the same
// value by their codec and the format the user chose there. Both directions go through that codec.
#pragma once

#include "iodata/IoDescriptionMap.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace MqttIoFormat {

// The payload as the IO window shows the value, in the format remembered for the IO ("hex",
// "bin", "float" or empty, as the IO windows keep it per connection). Empty when the payload is
// no value of the IO (not text, not a number, out of its range).
QString shown_text(const IoEntry &entry, const QString &format_key, const QByteArray &payload);

// The payload that sets the IO to what the user typed, read as the IO window reads it (in the
// remembered format, or as "0x"/"0b" numbers): decimal text, "1" or "0" for a bit. Nothing when
// the text is no value of the IO.
std::optional<QString> set_payload(const IoEntry &entry, const QString &format_key, const QString &typed);

}  // namespace MqttIoFormat
