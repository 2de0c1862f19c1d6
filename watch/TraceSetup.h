// A saved trace setup: the IOs of a trend with the formats they are shown in and the Y ranges
// fixed for their lanes, the time window
// and the fast trace's trigger. A JSON file with a format tag and version, read strictly: a
// repeated or unknown key, a value of the wrong type or outside its range refuses the file with
// a message that says where.
#pragma once

#include "watch/TraceTrigger.h"
#include "iodata/ValueCodec.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <optional>
#include <stdexcept>
#include <utility>

class TraceSetupError : public std::runtime_error {
public:
    explicit TraceSetupError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

struct TraceSetup {
    Q_DECLARE_TR_FUNCTIONS(TraceSetup)

public:
    static constexpr qint64 MAX_FILE_BYTES = 1024 * 1024;
    static constexpr qint64 MAX_WINDOW_S = 3600;
    static constexpr qint64 MAX_CAPTURE_MS = 3600 * 1000;

    struct Io {
        int device = 0;  // position
        QString name;
        DisplayFormat format = DisplayFormat::Decimal;
        // The lane's span when the user fixed it (low < high, both finite).
        std::optional<std::pair<double, double>> y_range;
        bool operator==(const Io &other) const = default;
    };
    struct Trigger {
        int io = 0;  // index into `ios`
        TraceTrigger::Condition condition = TraceTrigger::Condition::Rises;
        double level = 0.5;
        qint64 pre_ms = 1000;
        qint64 length_ms = 5000;
        bool repeat = false;
        bool operator==(const Trigger &other) const = default;
    };

    QVector<Io> ios;
    qint64 window_s = 60;
    std::optional<Trigger> trigger;

    bool operator==(const TraceSetup &other) const = default;

    QByteArray to_json() const;
    // Throws TraceSetupError.
    static TraceSetup from_json(const QByteArray &json);
    void save(const QString &path) const;
    static TraceSetup load(const QString &path);
};
