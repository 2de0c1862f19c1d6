/*
 * Reads configuration text with the IO library and lists its devices and IOs, then compares two
 * such lists by name. `read` writes the text and a zero-filled image into a temporary folder and
 * builds a library module over those files. It then collects each device, followed by that
 * device's inputs and then its outputs. `compare` matches devices and then IOs by name, and
 * `where` turns positions into the before/after text of each item. `kind_text` gives the
 * translated label for an item's kind.
 */
#include "transfer/LumexaChange.h"

#include <zentrio/device.h>
#include <zentrio/io_base.h>
#include <zentrio/module.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <exception>

namespace LumexaChange {
namespace {

// One fixed translation context serves all the free functions here, so their strings are found
// under a single name.
QString tr(const char *text) { return QCoreApplication::translate("LumexaChange", text); }

QString where(const Device &device)
{
    return tr("position %1, offset %2").arg(device.position).arg(device.offset);
}

QString where(const Io &io)
{
    // Only an IO with a bit address and a length of 1 is shown as a bit. For example, address 12,
    // bit 3, length 1 gives "byte 12, bit 3", and a 16-bit IO at byte 4 gives "byte 4, 16 bits".
    QString text = io.bitaddress >= 0 && io.bitlength == 1 ? tr("byte %1, bit %2").arg(io.address).arg(io.bitaddress)
                                                           : tr("byte %1, %2 bits").arg(io.address).arg(io.bitlength);
    if (!io.device.isEmpty())
        text = tr("%1 in %2").arg(text, io.device);
    return text;
}

bool write_file(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Success needs the open, a write of every byte and the flush; a short write counts as a
    // failure. The file is closed when `file` goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

void add_ios(Config &config, const zentrio::Device &device, bool output)
{
    // The bit address is kept only for one-bit IOs and set to -1 otherwise. This way a multi-bit
    // IO never differs in `compare` by whatever bit address the library reports for it.
    for (const std::shared_ptr<zentrio::IOBase> &io : output ? device.get_outputs() : device.get_inputs()) {
        config.ios.append({QString::fromStdString(io->name()), QString::fromStdString(device.name()), io->address(),
                           io->bitlength() == 1 ? io->bitaddress() : -1, io->bitlength(), output});
    }
}

}  // namespace

QString kind_text(Kind kind)
{
    switch (kind) {
    case Kind::DeviceAdded: return tr("Device added");
    case Kind::DeviceRemoved: return tr("Device removed");
    case Kind::DeviceMoved: return tr("Device moved");
    case Kind::IoAdded: return tr("IO added");
    case Kind::IoRemoved: return tr("IO removed");
    case Kind::IoMoved: return tr("IO moved");
    }
    return {};
}

Config read(const QByteArray &rsc)
{
    Config config;
    // Text that is only whitespace is a valid, empty configuration, so comparing against it
    // reports every device and IO as added or removed.
    if (rsc.trimmed().isEmpty()) {
        config.ok = true;
        return config;
    }
    if (rsc.size() > MAX_CONFIG_BYTES) {
        // The size check comes before any file is written. The shift turns bytes into MiB, so 16
        // << 20 gives 16.
        config.error = tr("The Lumexa configuration is larger than %1 MiB.").arg(MAX_CONFIG_BYTES >> 20);
        return config;
    }
    // The library reads from files: the configuration and a blank image of its own, only read.
    QTemporaryDir scratch;
    const QString rsc_path = scratch.filePath(QStringLiteral("config.rsc"));
    const QString image_path = scratch.filePath(QStringLiteral("procimg"));
    if (!scratch.isValid() || !write_file(rsc_path, rsc) || !write_file(image_path, QByteArray(4096, '\0'))) {
        config.error = tr("Cannot write a scratch copy of the Lumexa configuration.");
        return config;
    }
    // The module is declared inside the `try` block, so it is destroyed before `scratch` deletes
    // the files it was given.
    try {
        zentrio::Options options;
        options.configrsc = QFile::encodeName(rsc_path).toStdString();
        options.procimg = QFile::encodeName(image_path).toStdString();
        options.monitoring = true;
        options.syncoutputs = false;
        options.debug_level = -1;
        zentrio::Zentrio module(options);
        // Devices keep the library's order, and each device's inputs come before its outputs, so
        // `ios` follows that same order.
        for (const std::shared_ptr<zentrio::Device> &device : module.device.all()) {
            config.devices.append({QString::fromStdString(device->name()), device->position(), device->offset()});
            add_ios(config, *device, false);
            add_ios(config, *device, true);
        }
    } catch (const std::exception &e) {
        config.error = tr("The Lumexa configuration cannot be read: %1").arg(QString::fromStdString(e.what()));
        return config;
    }
    config.ok = true;
    return config;
}

QVector<Item> compare(const Config &before, const Config &after)
{
    QVector<Item> items;
    // `insert` keeps the last device of a duplicated name. A second device with the same name in
    // `after` finds no entry once the first has erased it, so it is reported as added.
    QHash<QString, Device> old_devices;
    for (const Device &device : before.devices)
        old_devices.insert(device.name, device);
    for (const Device &device : after.devices) {
        const auto old = old_devices.find(device.name);
        if (old == old_devices.end()) {
            items.append({Kind::DeviceAdded, device.name, {}, {}, where(device)});
            continue;
        }
        if (old->position != device.position || old->offset != device.offset)
            items.append({Kind::DeviceMoved, device.name, {}, where(*old), where(device)});
        // Erasing the matched entry leaves in the hash only the devices that `after` no longer
        // has.
        old_devices.erase(old);
    }
    // Going through `before` rather than the hash lists the removed devices in the old
    // configuration's order.
    for (const Device &device : before.devices) {
        if (old_devices.contains(device.name))
            items.append({Kind::DeviceRemoved, device.name, {}, where(device), {}});
    }

    QHash<QString, Io> old_ios;
    for (const Io &io : before.ios)
        old_ios.insert(io.name, io);
    for (const Io &io : after.ios) {
        const auto old = old_ios.find(io.name);
        if (old == old_ios.end()) {
            items.append({Kind::IoAdded, io.name, io.device, {}, where(io)});
            continue;
        }
        // A name alone identifies an IO, so a change in address, bit, length, device or direction
        // makes it "moved".
        if (old->address != io.address || old->bitaddress != io.bitaddress || old->bitlength != io.bitlength ||
            old->device != io.device || old->output != io.output)
            items.append({Kind::IoMoved, io.name, io.device, where(*old), where(io)});
        old_ios.erase(old);
    }
    for (const Io &io : before.ios) {
        if (old_ios.contains(io.name))
            items.append({Kind::IoRemoved, io.name, io.device, where(io), {}});
    }
    return items;
}

}  // namespace LumexaChange
