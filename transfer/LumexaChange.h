// How a new Lumexa configuration changes the machine's wiring: devices and IOs added, removed
// or moved, by name, position and process-image address.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace LumexaChange {

// A configuration larger than this is no Lumexa file a controller would take.
constexpr qint64 MAX_CONFIG_BYTES = 16 << 20;

struct Io {
    QString name;
    QString device;  // name of the device it belongs to
    int address = 0;     // absolute byte in the process image
    int bitaddress = -1;  // bit within that byte; -1 for byte IOs
    int bitlength = 0;
    bool output = false;

    bool operator==(const Io &) const = default;
};

struct Device {
    QString name;
    int position = 0;
    int offset = 0;  // first byte in the process image

    bool operator==(const Device &) const = default;
};

struct Config {
    bool ok = false;
    QString error;  // why the text is no configuration we can read
    QVector<Device> devices;
    QVector<Io> ios;
};

// Reads a configuration with the IO library's own reader, so that the wiring shown is the
// wiring a control program will see. Empty text is an empty configuration.
Config read(const QByteArray &rsc);

enum class Kind { DeviceAdded, DeviceRemoved, DeviceMoved, IoAdded, IoRemoved, IoMoved };

struct Item {
    Kind kind;
    QString name;    // device or IO
    QString device;  // an IO's device (after the change, or before it when removed)
    QString before;  // where it was, as text ("position 32, offset 11", "byte 12, bit 3")
    QString after;   // where it will be

    bool operator==(const Item &) const = default;
};

// Devices first, then IOs, each in the order of the new configuration, removed ones after.
QVector<Item> compare(const Config &before, const Config &after);

QString kind_text(Kind kind);

}  // namespace LumexaChange
