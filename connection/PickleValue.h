// A value of the pickle serialisation format's plain-value subset: the empty value, booleans,
// integers of any size, floats, text, byte strings, byte arrays, lists, tuples and dictionaries.
//
// Containers are shared between copies (like references in Python) and cannot be changed once
// made, so a value read from outside input can be passed around cheaply.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>
#include <unordered_map>
#include <utility>

class PickleValue final {
public:
    enum class Kind { None, Bool, Int, Float, Str, Bytes, ByteArray, List, Tuple, Dict };
    // Deepest nesting of containers that the pickle reader accepts and the writer writes.
    static constexpr int MAX_DEPTH = 64;
    using Items = QVector<PickleValue>;
    using Entries = QVector<std::pair<PickleValue, PickleValue>>;

    PickleValue() = default;  // None
    static PickleValue none() { return {}; }
    static PickleValue boolean(bool value);
    static PickleValue integer(qint64 value);
    // An integer of any size as little-endian two's complement bytes (any length, even empty = 0).
    static PickleValue long_integer(const QByteArray &twos_complement_le);
    static PickleValue floating(double value);
    static PickleValue str(const QString &value);
    static PickleValue bytes(const QByteArray &value);
    static PickleValue bytearray(const QByteArray &value);
    static PickleValue list(Items items);
    static PickleValue tuple(Items items);
    // Later duplicates of a key replace the earlier value in the earlier place, as in Python.
    static PickleValue dict(const Entries &entries);

    Kind kind() const { return kind_; }
    bool is_none() const { return kind_ == Kind::None; }
    bool is_int() const { return kind_ == Kind::Int; }
    bool is_str() const { return kind_ == Kind::Str; }
    bool is_sequence() const { return kind_ == Kind::List || kind_ == Kind::Tuple; }

    bool to_bool() const { return bool_; }
    // Int: fits_int64() tells whether to_int64() holds the exact value.
    bool fits_int64() const { return kind_ == Kind::Int && blob_.isEmpty(); }
    qint64 to_int64() const { return int_; }
    // Int as minimal little-endian two's complement bytes.
    QByteArray int_bytes() const;
    double to_double() const { return float_; }
    const QString &to_str() const { return str_; }
    const QByteArray &to_bytes() const { return blob_; }  // Bytes and ByteArray
    const Items &items() const;                           // List and Tuple; empty otherwise
    const Entries &entries() const;                       // Dict; empty otherwise
    // Dict lookup; nullptr when missing or not a dict.
    const PickleValue *find(const PickleValue &key) const;

    // Number of values in the tree when shared containers are counted each time they occur,
    // and the nesting depth of containers (a scalar: 0).
    qint64 tree_size() const;
    int depth() const;

    // Python's equality: booleans, integers and integral floats compare by number; NaN equals
    // itself here so that round trips can be checked.
    bool operator==(const PickleValue &other) const;
    bool operator!=(const PickleValue &other) const { return !(*this == other); }

    // Python's repr of the value, for messages and tests.
    QString repr() const;

    // Python's hash equivalence classes, used for dictionary keys.
    size_t key_hash() const;
    bool hashable() const;

private:
    friend class PickleReader;
    struct Container;
    static void add_child(Container &c, const PickleValue &child);

    Kind kind_ = Kind::None;
    bool bool_ = false;
    qint64 int_ = 0;
    double float_ = 0;
    QString str_;
    QByteArray blob_;  // Bytes, ByteArray; Int beyond 64 bits (two's complement, little-endian)
    std::shared_ptr<Container> container_;
};

// Shared body of lists, tuples and dictionaries.
struct PickleValue::Container {
    Items items;
    Entries entries;
    // Dictionary index: key hash to entry positions.
    std::unordered_multimap<size_t, int> index;
    qint64 tree_size = 1;
    int depth = 1;
    // Set once the container sits inside another one; the reader refuses to change it then,
    // which rules out reference cycles.
    bool frozen = false;

    int find(const PickleValue &key) const;
};
