// A watch list: the IOs a user watches together, from any device, each with the format its
// value is shown in and the user's comment. Kept as a JSON file that names IOs by name, never by
// position, so that a list survives a changed configuration: a row whose IO is gone stays in
// the list and is shown as missing.
#pragma once

#include "watch/DeviceList.h"
#include "iodata/IoDescriptionMap.h"
#include "iodata/ValueCodec.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <stdexcept>

// A list file that cannot be read or written; text() is meant for the user.
class WatchListError : public std::runtime_error {
public:
    explicit WatchListError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

struct WatchRow {
    QString io;      // the IO's name, unique in the process image
    QString device;  // the device it was on when the row was last resolved; shown while missing
    DisplayFormat format = DisplayFormat::Decimal;
    QString comment;
    // The broker's base topic of the controller the value comes from, for a value received
    // through MQTT; empty for an IO of the connected controller. Such a row is never resolved
    // in the configuration and never written from the table.
    QString base_topic;
    bool from_broker() const { return !base_topic.isEmpty(); }
    bool operator==(const WatchRow &other) const = default;
};

// Where a row's IO is in the configuration read from the controller.
struct ResolvedRow {
    const IoEntry *entry = nullptr;  // null: the IO is missing
    int position = -1;
    QString device;
    bool output = false;
    bool missing() const { return entry == nullptr; }
};

class WatchList final {
    Q_DECLARE_TR_FUNCTIONS(WatchList)

public:
    // More rows than anyone watches at once; a file with more is no list of ours.
    static constexpr int MAX_ROWS = 10000;
    static constexpr qint64 MAX_FILE_BYTES = 8 * 1024 * 1024;

    QString name;
    QVector<WatchRow> rows;

    bool operator==(const WatchList &other) const = default;

    QByteArray to_json() const;
    // Throws WatchListError when the text is not a watch list of a version this program reads.
    static WatchList from_json(const QByteArray &json);
    // Atomic: a list is replaced whole or not at all. Throws WatchListError.
    void save(const QString &path) const;
    static WatchList load(const QString &path);

    // Finds each row's IO by its name among the inputs and outputs, and the device it is on now.
    static QVector<ResolvedRow> resolve(const QVector<WatchRow> &rows, const DeviceList &devices, const IoDescriptionMap &inputs,
                                        const IoDescriptionMap &outputs);

    static QString format_name(DisplayFormat format);
};
