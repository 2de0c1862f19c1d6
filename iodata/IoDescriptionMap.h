// The IO descriptions of the watch mode: what `ps_inps` and `ps_outs` answer, a pickled
// dictionary from device position to the list of that device's IO description entries.
#pragma once

#include "connection/PickleValue.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <stdexcept>
#include <utility>

// The process image that every address of a description must fit into.
inline constexpr int PROCESS_IMAGE_SIZE = 4096;

// A description that cannot be used at all; the watch mode treats it like a missing one.
class DescriptionError : public std::runtime_error {
public:
    explicit DescriptionError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

// One IO: a sequence of seven to nine members in the service's answer.
struct IoEntry {
    QString name;            // unique in the whole process image
    int byte_length = 1;     // 1 for a bit IO
    int byte_address = 0;    // absolute offset in the process image
    QString description;     // carried, not shown
    int bit_address = -1;    // -1: byte-based; 0..7: the bit in the byte at byte_address
    QString byte_order = QStringLiteral("little");
    bool is_signed = false;
    QString word_order = QStringLiteral("ignored");  // eighth member, optional
    QStringList async_calls;                          // ninth member, optional

    bool is_bit() const { return bit_address >= 0; }
    bool big_endian() const { return byte_order == QLatin1String("big"); }
    bool operator==(const IoEntry &o) const;

    // The entry as the service sends it, with 7, 8 or 9 members.
    PickleValue to_value(int members = 7) const;
};
using IoList = QVector<IoEntry>;

class IoDescriptionMap final {
public:
    IoDescriptionMap() = default;

    // Decodes an answer of ps_inps or ps_outs.
    //
    // The whole description is invalid (DescriptionError) when it is no pickle of plain values,
    // is not a dictionary from integer positions to lists (or tuples) of entries, when an entry
    // is not a list or tuple of seven to nine members of the right types, or when an IO name
    // occurs twice: a name identifies the IO in every later call. An entry of the right shape
    // whose place cannot exist - bytes outside the process image, a bit address outside -1..7,
    // a byte order other than "little" or "big" - is skipped, with a line in `skipped`, so the
    // other IOs of the controller stay usable.
    static IoDescriptionMap from_pickle(const QByteArray &pickle, QStringList *skipped = nullptr);
    static IoDescriptionMap from_value(const PickleValue &value, QStringList *skipped = nullptr);
    // The dictionary as the service sends it (for the simulator and tests).
    PickleValue to_value(int members = 7) const;

    // Throws DescriptionError when an IO name occurs in both maps.
    static void check_names_disjoint(const IoDescriptionMap &inputs, const IoDescriptionMap &outputs);

    bool isEmpty() const { return devices_.isEmpty(); }
    // Device positions in the answer's order.
    QVector<int> positions() const;
    bool contains(int position) const { return index_.contains(position); }
    // The device's entries in row order; empty for an unknown position.
    IoList entries(int position) const;
    // Appends a device, or replaces its entries; throws DescriptionError for a duplicate name.
    void insert(int position, const IoList &entries);
    // The entry of that name and its device position, or nullptr.
    const IoEntry *find(const QString &name, int *position = nullptr) const;

private:
    void rebuild_names();

    QVector<std::pair<int, IoList>> devices_;
    QHash<int, int> index_;                      // position -> index in devices_
    QHash<QString, std::pair<int, int>> names_;  // name -> (index in devices_, entry index)
};

// Bytes a device spans, from the lowest input address (or lowest entry when there are only
// outputs) to the highest output address (or highest entry when there are only inputs) plus
// that entry's length; the entry with the highest address counts, not the one ending last.
int device_length(const IoList &inputs, const IoList &outputs);
