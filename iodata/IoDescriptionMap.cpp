/*
 * Turns the controller's pickled description, a dict from device position to lists of 7 to 9
 * members per IO, into an IoDescriptionMap and back. from_value throws DescriptionError for a
 * wrong shape, but only skips, with a reason, entries whose values cannot lie in the process
 * image. The map holds devices_ as (position, entries) pairs in insertion order, index_ from
 * position to slot, and names_ from IO name to (slot, entry index). insert keeps names unique over
 * all devices and restores the earlier state when it throws.
 */
#include "iodata/IoDescriptionMap.h"

#include "connection/BigInteger.h"
#include "iodata/PickleReader.h"

#include <limits>

namespace {

QString where(int position, int index)
{
    return QStringLiteral("device %1, entry %2").arg(position).arg(index);
}

// Only the Int kind counts, so a boolean is refused. Out-of-range values clamp instead of
// wrapping: 2^32 + 5 truncated would read as a plausible 5, clamped it is INT_MAX, which the range
// checks in parse_entry refuse.
bool small_int(const PickleValue &v, int &out)
{
    if (v.kind() != PickleValue::Kind::Int)
        return false;
    if (!v.fits_int64()) {
        // A huge integer: the right type, an impossible value that the range checks refuse.
        out = !bigint::is_negative(v.int_bytes()) ? std::numeric_limits<int>::max()
                  : std::numeric_limits<int>::min();
        return true;
    }
    const qint64 n = v.to_int64();
    out = n < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
          : n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : int(n);
    return true;
}

// The entry's members by type; throws for a wrong shape. Returns false with `why` when the entry
// has the right shape but cannot describe an IO of the process image. Texts for messages are
// made only when there is something to say: a description holds thousands of entries.
bool parse_entry(const PickleValue &v, int position, int index, IoEntry &e, QString &why)
{
    using K = PickleValue::Kind;
    if (!v.is_sequence())
        throw DescriptionError(QStringLiteral("%1 is not a list").arg(where(position, index)));
    const auto &m = v.items();
    // Seven members are the base; an eighth is the word order, a ninth the list of async calls.
    if (m.size() < 7 || m.size() > 9)
        throw DescriptionError(QStringLiteral("%1 has %2 members, not 7 to 9").arg(where(position, index)).arg(m.size()));
    auto wrong = [&](int member, const char *type) {
        return DescriptionError(
            QStringLiteral("%1: member %2 is not %3").arg(where(position, index)).arg(member).arg(QLatin1String(type)));
    };
    if (!m[0].is_str())
        throw wrong(0, "a string");
    e.name = m[0].to_str();
    if (!small_int(m[1], e.byte_length))
        throw wrong(1, "an integer");
    if (!small_int(m[2], e.byte_address))
        throw wrong(2, "an integer");
    // None leaves the description empty.
    if (m[3].is_str())
        e.description = m[3].to_str();
    else if (!m[3].is_none())
        throw wrong(3, "a string");
    if (!small_int(m[4], e.bit_address))
        throw wrong(4, "an integer");
    if (!m[5].is_str())
        throw wrong(5, "a string");
    e.byte_order = m[5].to_str();
    // A boolean or any integer that fits int64 is accepted, 0 meaning unsigned; a huge integer is
    // refused.
    if (m[6].kind() == K::Bool)
        e.is_signed = m[6].to_bool();
    else if (m[6].fits_int64())
        e.is_signed = m[6].to_int64() != 0;
    else
        throw wrong(6, "a boolean");
    if (m.size() > 7) {
        if (!m[7].is_str())
            throw wrong(7, "a string");
        e.word_order = m[7].to_str();
    }
    if (m.size() > 8) {
        if (!m[8].is_sequence())
            throw wrong(8, "a list");
        for (const PickleValue &call : m[8].items())
            if (call.is_str())  // unknown names are ignored later, so are non-names
                e.async_calls << call.to_str();
    }

    auto io = [&] { return QStringLiteral("IO '%1' (%2)").arg(e.name, where(position, index)); };
    // Checked in order and only the first failure is reported. An entry for which is_bit() holds
    // needs one byte, others byte_length, e.g. a 4-byte IO may start at most at PROCESS_IMAGE_SIZE
    // - 4. The word order is not checked.
    if (e.byte_length < 1 || e.byte_length > PROCESS_IMAGE_SIZE)
        why = QStringLiteral("%1 has the byte length %2").arg(io()).arg(e.byte_length);
    else if (e.byte_address < 0 || e.byte_address > PROCESS_IMAGE_SIZE - (e.is_bit() ? 1 : e.byte_length))
        why = QStringLiteral("%1 lies outside the process image at byte address %2").arg(io()).arg(e.byte_address);
    else if (e.bit_address < -1 || e.bit_address > 7)
        why = QStringLiteral("%1 has the bit address %2").arg(io()).arg(e.bit_address);
    else if (e.byte_order != QLatin1String("little") && e.byte_order != QLatin1String("big"))
        why = QStringLiteral("%1 has the byte order '%2'").arg(io(), e.byte_order);
    return why.isEmpty();
}

}  // namespace

bool IoEntry::operator==(const IoEntry &o) const
{
    return name == o.name && byte_length == o.byte_length && byte_address == o.byte_address
           && description == o.description && bit_address == o.bit_address && byte_order == o.byte_order
           && is_signed == o.is_signed && word_order == o.word_order && async_calls == o.async_calls;
}

// Fewer than 8 members gives the base 7. A None description read in comes back as an empty text.
PickleValue IoEntry::to_value(int members) const
{
    PickleValue::Items m{PickleValue::str(name),
                         PickleValue::integer(byte_length),
                         PickleValue::integer(byte_address),
                         PickleValue::str(description),
                         PickleValue::integer(bit_address),
                         PickleValue::str(byte_order),
                         PickleValue::boolean(is_signed)};
    if (members > 7)
        m << PickleValue::str(word_order);
    if (members > 8) {
        PickleValue::Items calls;
        for (const QString &c : async_calls)
            calls << PickleValue::str(c);
        m << PickleValue::list(calls);
    }
    return PickleValue::list(m);
}

IoDescriptionMap IoDescriptionMap::from_pickle(const QByteArray &pickle, QStringList *skipped)
{
    try {
        return from_value(PickleReader::read(pickle), skipped);
    } catch (const PickleError &e) {
        // Pickle errors become DescriptionError, so callers catch a single error type.
        throw DescriptionError(e.text());
    }
}

IoDescriptionMap IoDescriptionMap::from_value(const PickleValue &value, QStringList *skipped)
{
    if (value.kind() != PickleValue::Kind::Dict)
        throw DescriptionError(QStringLiteral("the description is not a dictionary"));
    IoDescriptionMap map;
    for (const auto &[key, list] : value.entries()) {
        int position = 0;
        // small_int clamps, so comparing the int64 value with the result finds clamped keys: 2^31
        // clamps to INT_MAX, differs, and is refused.
        if (key.kind() != PickleValue::Kind::Int || !small_int(key, position) || !key.fits_int64()
            || key.to_int64() != position)
            throw DescriptionError(QStringLiteral("device position %1 is not an integer").arg(key.repr()));
        if (!list.is_sequence())
            throw DescriptionError(QStringLiteral("the IOs of device %1 are not a list").arg(position));
        IoList entries;
        const auto &items = list.items();
        entries.reserve(items.size());
        // `i` counts all entries, skipped ones too, so messages number entries as they stand in
        // the pickle.
        for (int i = 0; i < items.size(); ++i) {
            IoEntry e;
            QString why;
            if (parse_entry(items[i], position, i, e, why))
                entries.append(std::move(e));
            else if (skipped)
                skipped->append(why);
        }
        // A name that occurs twice makes insert throw, which ends the whole parse. A position
        // repeated in the dict replaces the earlier list.
        map.insert(position, entries);
    }
    return map;
}

PickleValue IoDescriptionMap::to_value(int members) const
{
    PickleValue::Entries out;
    // Devices come out in insertion order, not sorted by position.
    for (const auto &[position, entries] : devices_) {
        PickleValue::Items list;
        for (const IoEntry &e : entries)
            list << e.to_value(members);
        out.append({PickleValue::integer(position), PickleValue::list(list)});
    }
    return PickleValue::dict(out);
}

// Compares names across the two maps only; insert already keeps them unique within one.
void IoDescriptionMap::check_names_disjoint(const IoDescriptionMap &inputs, const IoDescriptionMap &outputs)
{
    for (auto it = outputs.names_.cbegin(); it != outputs.names_.cend(); ++it)
        if (inputs.names_.contains(it.key()))
            throw DescriptionError(QStringLiteral("IO name '%1' is both an input and an output").arg(it.key()));
}

QVector<int> IoDescriptionMap::positions() const
{
    QVector<int> out;
    out.reserve(devices_.size());
    for (const auto &d : devices_)
        out << d.first;
    return out;
}

IoList IoDescriptionMap::entries(int position) const
{
    const auto it = index_.constFind(position);
    // A copy of the list; an unknown position gives an empty one.
    return it == index_.cend() ? IoList{} : devices_[*it].second;
}

void IoDescriptionMap::insert(int position, const IoList &entries)
{
    const auto it = index_.constFind(position);
    if (it != index_.cend()) {
        // A known position: its list is replaced and names_ rebuilt from scratch; on a duplicate
        // the old list and names come back before rethrowing.
        const IoList old = devices_[*it].second;
        devices_[*it].second = entries;
        try {
            rebuild_names();
        } catch (...) {
            devices_[*it].second = old;
            rebuild_names();
            throw;
        }
        return;
    }
    // A new device takes the next slot; names added before a duplicate are removed again, so
    // names_ is left as it was.
    const int d = devices_.size();
    for (int i = 0; i < entries.size(); ++i) {
        const QString &name = entries[i].name;
        if (names_.contains(name)) {
            for (int k = 0; k < i; ++k)
                names_.remove(entries[k].name);
            throw DescriptionError(QStringLiteral("IO name '%1' occurs twice").arg(name));
        }
        names_.insert(name, {d, i});
    }
    devices_.append({position, entries});
    index_.insert(position, d);
}

void IoDescriptionMap::rebuild_names()
{
    names_.clear();
    for (int d = 0; d < devices_.size(); ++d)
        for (int i = 0; i < devices_[d].second.size(); ++i) {
            const QString &name = devices_[d].second[i].name;
            if (names_.contains(name))
                throw DescriptionError(QStringLiteral("IO name '%1' occurs twice").arg(name));
            names_.insert(name, {d, i});
        }
}

// The pointer stays valid only until the map is next changed, since insert can move or replace
// devices_.
const IoEntry *IoDescriptionMap::find(const QString &name, int *position) const
{
    const auto it = names_.constFind(name);
    if (it == names_.cend())
        return nullptr;
    if (position)
        *position = devices_[it->first].first;
    // The slot in names_ gives the pair; its first member is the device position, its second the
    // entry list.
    return &devices_[it->first].second[it->second];
}

// Span from the lowest input address to the end of the output with the highest address, each
// falling back to the other list when empty. E.g. inputs from 0 and a highest output at 17 of
// length 8 give 17 + 8 - 0 = 25.
int device_length(const IoList &inputs, const IoList &outputs)
{
    auto lowest = [](const IoList &l) {
        const IoEntry *best = &l.first();
        for (const IoEntry &e : l)
            if (e.byte_address < best->byte_address)
                best = &e;
        return best;
    };
    auto highest = [](const IoList &l) {
        const IoEntry *best = &l.first();
        for (const IoEntry &e : l)
            if (e.byte_address > best->byte_address)
                best = &e;
        return best;
    };
    if (inputs.isEmpty() && outputs.isEmpty())
        return 0;
    const IoEntry *low = inputs.isEmpty() ? lowest(outputs) : lowest(inputs);
    const IoEntry *high = outputs.isEmpty() ? highest(inputs) : highest(outputs);
    return high->byte_address + high->byte_length - low->byte_address;
}
