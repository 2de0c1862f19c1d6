// The devices of the controller's process image, as `ps_devices` answers them.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

struct Device {
    int position = 0;  // unique per device
    QString name;
    bool operator==(const Device &o) const { return position == o.position && name == o.name; }
};

class DeviceList final {
public:
    DeviceList() = default;
    explicit DeviceList(const QVector<Device> &devices);

    // The XML-RPC answer: an array of [position, name] pairs. Throws DescriptionError when it
    // has another shape or repeats a position.
    static DeviceList from_variant(const QVariant &answer);
    QVariant to_variant() const;

    bool isEmpty() const { return devices_.isEmpty(); }
    int size() const { return devices_.size(); }
    // In the answer's order.
    const QVector<Device> &devices() const { return devices_; }
    // Positions in ascending order.
    QVector<int> positions() const;
    bool contains(int position) const;
    // The device's name; empty for an unknown position.
    QString name(int position) const;

private:
    QVector<Device> devices_;
};
