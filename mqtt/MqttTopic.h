// What a message from the broker says, read from its topic and payload. A controller publishes
// "[basetopic]/io/[ioname]" periodically, "[basetopic]/event/[ioname]" when a value changes, and
// listens on "[basetopic]/set/[outputname]". Topics and payloads come from any client of the
// broker: nothing here trusts them.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

enum class MqttTopicKind { Periodic, Event, Set };

struct MqttTopic {
    QString base;  // the base topic it matched
    MqttTopicKind kind = MqttTopicKind::Periodic;
    QString io;  // the IO's name
};

namespace MqttTopicRules {

// The longest a payload's text is shown; longer payloads are cut and marked.
constexpr int MAX_SHOWN_CHARS = 256;

// Whether text is valid UTF-8 without NUL (as MQTT requires of topics).
bool valid_utf8(const QByteArray &text);

// Whether a base topic can be subscribed to: not empty, no wildcard ("+", "#"), no NUL, no empty
// level from a run of "/" or a "/" at either end, valid UTF-8.
bool valid_base(const QString &base);

// The base, kind and IO name of a topic of one of the given base topics: the name is the last
// level, the kind the one before it, the base all before that (so one lookup per message, also
// with a thousand controllers). nullopt for a topic of no base, of an unknown kind, with an
// empty IO name, or with invalid UTF-8.
std::optional<MqttTopic> parse(const QByteArray &topic, const QSet<QString> &bases);

// The topic that sets an output.
QByteArray set_topic(const QString &base, const QString &output);

// A payload as text for the view: UTF-8 text as it is (control characters shown as "\xNN"),
// anything else as a hex preview marked as binary; cut to MAX_SHOWN_CHARS with its full size when
// longer. full_size is the size the payload had at the broker (it may have been kept shortened).
QString payload_text(const QByteArray &payload, qint64 full_size);

// Whether the payload is text the service could have published (valid UTF-8, no control
// characters), so that it can be read in the IO's format.
bool is_text(const QByteArray &payload);

}  // namespace MqttTopicRules
