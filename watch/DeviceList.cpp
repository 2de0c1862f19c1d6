/*
 * Turns the answer listing the controller's devices into Device entries and answers lookups by
 * position over them. from_variant rejects any item that is not an [integer, string] pair, any
 * position outside int range and any repeated position, so every DeviceList it returns has unique
 * positions. to_variant rebuilds the same pair list in the stored order.
 */
#include "watch/DeviceList.h"

#include "iodata/IoDescriptionMap.h"

#include <QSet>

#include <algorithm>

DeviceList::DeviceList(const QVector<Device> &devices) : devices_(devices) {}

DeviceList DeviceList::from_variant(const QVariant &answer)
{
    // The outer value must itself be a list; a map or scalar is refused before any item is looked
    // at.
    if (answer.userType() != QMetaType::QVariantList)
        throw DescriptionError(QStringLiteral("the device list is not a list"));
    QVector<Device> devices;
    QSet<int> seen;
    for (const QVariant &item : answer.toList()) {
        const QVariantList pair = item.toList();
        // pair.value(0) rather than pair[0]: a non-list item gives an empty list here, and
        // value(0) then yields an invalid variant instead of indexing out of range before the
        // shape check below.
        const int type = pair.value(0).userType();
        if (item.userType() != QMetaType::QVariantList || pair.size() != 2
            || (type != QMetaType::Int && type != QMetaType::LongLong) || pair[1].userType() != QMetaType::QString)
            throw DescriptionError(QStringLiteral("a device is not a pair of position and name"));
        bool ok = false;
        const qlonglong position = pair[0].toLongLong(&ok);
        // A LongLong that does not fit int changes when narrowed: 4294967296 becomes 0, differs,
        // and is refused.
        if (!ok || position != int(position))
            throw DescriptionError(QStringLiteral("device position %1 is out of range").arg(position));
        if (seen.contains(int(position)))
            throw DescriptionError(QStringLiteral("device position %1 occurs twice").arg(position));
        seen.insert(int(position));
        devices.append({int(position), pair[1].toString()});
    }
    return DeviceList(devices);
}

QVariant DeviceList::to_variant() const
{
    QVariantList out;
    for (const Device &d : devices_)
        out << QVariant(QVariantList{d.position, d.name});
    return out;
}

QVector<int> DeviceList::positions() const
{
    QVector<int> out;
    for (const Device &d : devices_)
        out << d.position;
    // Only this copy is sorted; devices_ keeps the answer's order.
    std::sort(out.begin(), out.end());
    return out;
}

bool DeviceList::contains(int position) const
{
    return std::any_of(devices_.cbegin(), devices_.cend(), [&](const Device &d) { return d.position == position; });
}

QString DeviceList::name(int position) const
{
    for (const Device &d : devices_)
        if (d.position == position)
            return d.name;
    // An empty result cannot tell an unknown position from a device with an empty name; contains()
    // can.
    return {};
}
