/*
 * Runs a local simulation of the controller's process image. prepare_file checks or creates the
 * 4096-byte file, then the constructor builds a normal-mode and a simulator-mode module object on
 * it and, unless values are kept, writes their defaults. answer() sends each watch-mode service
 * call by name to a helper that reads the image, sets an IO, lists devices or returns pickled IO
 * descriptions built on first use. Each entry point first checks that the simulator object still
 * exists, because end() resets both objects and clears the device list; the recorded device and
 * inode let ps_values notice a file deleted or replaced meanwhile.
 */
#include "connection/SimulatorBackend.h"

#include "connection/PickleValue.h"
#include "connection/PickleWriter.h"

#include "zentrio/zentrio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lc, "simulator")

const QString PS_VALUES = QStringLiteral("ps_values");
const QString PS_SETVALUE = QStringLiteral("ps_setvalue");
const QString PSSTART = QStringLiteral("psstart");
const QString PSSTOP = QStringLiteral("psstop");
const QString PS_DEVICES = QStringLiteral("ps_devices");
const QString PS_INPS = QStringLiteral("ps_inps");
const QString PS_OUTS = QStringLiteral("ps_outs");

// The library's texts, such as exception messages, are read as UTF-8.
QString from_library(const char *text) { return QString::fromUtf8(text); }

// QFile::encodeName gives the path in the file system's 8-bit encoding, which the library's string
// options take.
std::string to_path(const QString &path) { return QFile::encodeName(path).toStdString(); }

// The library's warnings go to our log, from whichever of its threads they come.
void log_warning(zentrio::WarningCategory category, const std::string &message)
{
    qCWarning(lc, "%s: %s", zentrio::warning_category_name(category), message.c_str());
}

std::unique_ptr<zentrio::Zentrio> make_module(const QString &configrsc, const QString &procimg, bool simulator)
{
    // Both module objects come from the same configuration and image and differ only in
    // `simulator`; the library may throw here, and the constructor's catch turns that into a
    // SimulatorError.
    zentrio::Options options;
    options.configrsc = to_path(configrsc);
    options.procimg = to_path(procimg);
    options.simulator = simulator;
    options.warning_sink = log_warning;
    return std::make_unique<zentrio::Zentrio>(options);
}

// Writes n zero bytes at the start of an open file.
bool write_zeros(int fd, int n)
{
    // pwrite writes at an explicit offset, so a short write resumes where it stopped: with n 4096
    // and a first write of 1000 bytes, the next call writes 3096 bytes from offset 1000.
    const std::vector<char> zeros(static_cast<size_t>(n), 0);
    int done = 0;
    while (done < n) {
        const ssize_t written = ::pwrite(fd, zeros.data() + done, static_cast<size_t>(n - done), done);
        // An interrupted call is retried; any other error or a zero-byte write returns false and
        // leaves errno for system_error.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<int>(written);
    }
    return true;
}

// Reads errno, so it must run before any later call that may change it, which is why prepare_file
// takes the text before close.
QString system_error() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool is_signed(const zentrio::IOBase &io)
{
    // Only integer and structured IOs carry a signedness; an IO of any other class counts as
    // unsigned.
    if (const auto *integer = dynamic_cast<const zentrio::IntIO *>(&io))
        return integer->get_signed();
    if (const auto *structured = dynamic_cast<const zentrio::StructIO *>(&io))
        return structured->get_signed();
    return false;
}

// One entry of an IO description: name, byte length, absolute byte address, label, bit number,
// byte order, signed.
PickleValue description_entry(const zentrio::IOBase &io)
{
    // The length is given in bytes, except that a one-bit IO reports 1 instead of 1/8 = 0; a
    // 16-bit IO gives 2.
    return PickleValue::list({
        PickleValue::str(QString::fromStdString(io.name())),
        PickleValue::integer(io.bitlength() == 1 ? 1 : io.bitlength() / 8),
        PickleValue::integer(io.address()),
        PickleValue::str(QString::fromStdString(io.bmk())),
        PickleValue::integer(io.bitaddress()),
        PickleValue::str(QString::fromStdString(io.byteorder())),
        PickleValue::boolean(is_signed(io)),
    });
}

// A value as the watch mode sends it: bytes for byte IOs, a boolean for a bit IO; other types
// as a foreign client might send them.
zentrio::Value to_value(const QVariant &value)
{
    // Int and LongLong both become a 64-bit integer; any type not listed gives a
    // default-constructed Value.
    switch (value.userType()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return zentrio::Bytes(bytes.begin(), bytes.end());
    }
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QString: return value.toString().toStdString();
    default: return {};
    }
}

}  // namespace

// The set answer() dispatches on; a name outside it gets the caller's default value.
QStringList SimulatorBackend::methods()
{
    return {PSSTART, PSSTOP, PS_DEVICES, PS_INPS, PS_OUTS, PS_VALUES, PS_SETVALUE};
}

// Three outcomes: an existing file of the right size is kept unless EmptyImage is asked for, a
// missing file or EmptyImage gets 4096 zero bytes, and anything else throws; `false` in the early
// errors tells the caller the file was not touched.
void SimulatorBackend::prepare_file(const QString &procimg, Start how)
{
    const QByteArray path = QFile::encodeName(procimg);
    struct stat st {};
    // A failed stat, as for a missing file, counts as not existing, and the file is created below.
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        throw SimulatorError(
            QCoreApplication::translate("SimulatorBackend", "'%1' is not a plain file and cannot serve as process image.")
                .arg(procimg),
            false);
    if (exists && how != Start::EmptyImage && st.st_size != PROCESS_IMAGE_SIZE)
        // Not an image made for this: writing default values into it would spoil whatever it is.
        throw SimulatorError(QCoreApplication::translate("SimulatorBackend",
                                                         "The file '%1' has %2 bytes, but a process image has %3 "
                                                         "bytes. Choose another file or start with an empty process "
                                                         "image.")
                                 .arg(procimg)
                                 .arg(st.st_size)
                                 .arg(PROCESS_IMAGE_SIZE),
                             false);
    // Reached with an existing file of exactly 4096 bytes, whose contents stay for the module
    // objects to use.
    if (exists && how != Start::EmptyImage)
        return;
    // Overwritten in place, never replaced: a control program that has the file open already
    // must keep sharing it with us.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw SimulatorError(
            QCoreApplication::translate("SimulatorBackend", "Cannot create the process image '%1': %2")
                .arg(procimg, system_error()),
            false);
    // ftruncate also cuts a longer file to 4096 bytes under EmptyImage; the error text is taken
    // before close, which may change errno.
    const bool written = write_zeros(fd, PROCESS_IMAGE_SIZE) && ::ftruncate(fd, PROCESS_IMAGE_SIZE) == 0;
    const QString error = written ? QString() : system_error();
    ::close(fd);
    // `true`: the file was already opened or created when writing failed.
    if (!written)
        throw SimulatorError(
            QCoreApplication::translate("SimulatorBackend", "Cannot write the process image '%1': %2").arg(procimg, error),
            true);
}

bool SimulatorBackend::same_file(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    // Device and inode match hard links and symlinks to one file; when either path cannot be
    // stat'ed, cleaned absolute paths are compared instead, so "dir/../a.bin" and "a.bin" from the
    // same directory match.
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The same-file check comes before prepare_file so the configuration file is never zeroed, and the
// file's identity is recorded only after preparation, when the file exists.
SimulatorBackend::SimulatorBackend(const QString &configrsc, const QString &procimg, Start how)
    : configrsc_(configrsc), procimg_(procimg)
{
    // Zeroing or writing defaults into the Lumexa file would destroy the configuration.
    if (same_file(configrsc, procimg))
        throw SimulatorError(QCoreApplication::translate("SimulatorBackend",
                                                         "The Lumexa file '%1' cannot be its own process image.")
                                 .arg(configrsc),
                             false);
    // Throws SimulatorError before any module object exists, so nothing needs ending on these
    // failures.
    prepare_file(procimg, how);
    struct stat st {};
    // If stat fails here, device and inode stay 0, and later identity checks compare against those
    // zeros.
    if (::stat(QFile::encodeName(procimg).constData(), &st) == 0) {
        file_device_ = st.st_dev;
        file_inode_ = st.st_ino;
    }
    try {
        // Normal mode reads the outputs back from the file, then puts their defaults there.
        orvo_output_ = make_module(configrsc, procimg, false);
        // KeepValues skips the default writes of both objects, leaving the file's bytes as found.
        if (how != Start::KeepValues) {
            orvo_output_->setdefaultvalues();
            orvo_output_->writeprocimg();
        }
        // Simulator mode: its outputs are the configuration's inputs.
        orvo_ = make_module(configrsc, procimg, true);
        if (how != Start::KeepValues) {
            orvo_->setdefaultvalues();
            orvo_->writeprocimg();
        }
    } catch (const std::exception &e) {
        // A constructor that throws runs no destructor, so end() cleans up whichever module object
        // was built before the failure.
        end();
        throw SimulatorError(from_library(e.what()), true);
    }
    // The device list and length come from the simulator-mode object, which answers all service
    // calls.
    devices_ = orvo_->device.all();
    length_ = orvo_->length();
}

SimulatorBackend::~SimulatorBackend()
{
    end();
}

void SimulatorBackend::end()
{
    // The simulator's side first: its synchronisation thread stops before the other object lets
    // go of the file.
    for (std::unique_ptr<zentrio::Zentrio> *mod : {&orvo_, &orvo_output_}) {
        if (!*mod)
            continue;
        try {
            (*mod)->cleanup();
        } catch (const std::exception &e) {
            qCWarning(lc, "Ending the simulator's module object failed: %s", e.what());
        }
        // The pointer is reset even when cleanup threw, so a second end() finds both null and does
        // nothing.
        mod->reset();
    }
    devices_.clear();
}

QVariant SimulatorBackend::answer(const QString &name, const QVariantList &args, const QVariant &default_value)
{
    // After end(), every call answers with the caller's default value.
    if (!orvo_)
        return default_value;
    if (name == PS_VALUES)
        return ps_values();
    if (name == PS_SETVALUE)
        return ps_setvalue(args);
    if (name == PSSTART) {
        // Starts the simulator object's automatic refresh; both start and stop answer true
        // whatever the library does.
        orvo_->autorefresh_all();
        return true;
    }
    if (name == PSSTOP) {
        // Ends waiting and loops only; the synchronisation keeps the file and the buffers alike.
        orvo_->exit(false);
        return true;
    }
    if (name == PS_DEVICES)
        return ps_devices();
    if (name == PS_INPS)
        return io_descriptions(true);
    if (name == PS_OUTS)
        return io_descriptions(false);
    return default_value;
}

// A failed stat or a different device or inode means the path no longer names the file from the
// start. gone_reported_ logs the warning once per disappearance: it is logged again only after the
// file was found back in between.
bool SimulatorBackend::image_file_gone()
{
    struct stat st {};
    const bool gone = ::stat(QFile::encodeName(procimg_).constData(), &st) != 0 || st.st_dev != file_device_ ||
                      st.st_ino != file_inode_;
    if (gone && !gone_reported_)
        qCWarning(lc, "The process image %s was deleted or replaced; the simulation no longer shares it with the "
                      "control programs", qUtf8Printable(procimg_));
    gone_reported_ = gone;
    return gone;
}

QByteArray SimulatorBackend::ps_values()
{
    // A vanished file gives an empty answer before readprocimg runs; a failed read gives an empty
    // answer too.
    if (!orvo_ || image_file_gone() || !orvo_->readprocimg())
        return {};
    // Each device's bytes at its own offset, so that every absolute address of the descriptions
    // holds its value also where the configuration leaves gaps between devices.
    QByteArray image(length_, '\0');
    for (const std::shared_ptr<zentrio::Device> &device : devices_) {
        const zentrio::Bytes bytes = device->bytes();
        // A device reaching past length_ is cut off: with length_ 100 and offset 96, only 4 bytes
        // are copied, and n <= 0 skips a device at or beyond the end.
        const int n = std::min<int>(static_cast<int>(bytes.size()), length_ - device->offset());
        if (n > 0)
            std::memcpy(image.data() + device->offset(), bytes.data(), static_cast<size_t>(n));
    }
    return image;
}

QVariantList SimulatorBackend::ps_setvalue(const QVariantList &args)
{
    // args.value() gives an invalid QVariant for a missing index, so even a short argument list
    // can be echoed in the refusal.
    const QVariant position = args.value(0);
    const QString io_name = args.value(1).toString();
    // Every reply has four parts: device position, IO name, success flag and error text, empty on
    // success.
    auto refused = [&](const QString &text) { return QVariantList{position, io_name, false, text}; };
    if (args.size() != 3)
        return refused(QStringLiteral("ps_setvalue takes a device position, an IO name and a value"));
    if (!orvo_)
        return refused(QStringLiteral("the simulator has ended"));
    try {
        // Exceptions from the lookup, the conversion or the setter all become a refusal carrying
        // the library's message.
        zentrio::IOBase &io = orvo_->io[io_name.toStdString()];
        const zentrio::Value value = to_value(args.at(2));
        // Bytes are the IO's bytes whatever its class; integer IOs would take them only as a number.
        if (value.is_bytes())
            io.IOBase::set_value(value);
        else
            io.set_value(value);
    } catch (const std::exception &e) {
        return refused(from_library(e.what()));
    }
    return {position, io_name, true, QString()};
}

QVariantList SimulatorBackend::ps_devices() const
{
    // Each device becomes a two-element list of position and name, in devices_ order.
    QVariantList devices;
    for (const std::shared_ptr<zentrio::Device> &device : devices_)
        devices.append(QVariant(QVariantList{device->position(), QString::fromStdString(device->name())}));
    return devices;
}

QByteArray SimulatorBackend::io_descriptions(bool inputs) const
{
    // `cached` refers to one of the mutable members, so this const method fills it once; with
    // nothing cached and no devices, as after end(), the empty array is returned and nothing is
    // stored.
    QByteArray &cached = inputs ? inputs_pickle_ : outputs_pickle_;
    if (!cached.isEmpty() || devices_.empty())
        return cached;
    PickleValue::Entries map;
    for (const std::shared_ptr<zentrio::Device> &device : devices_) {
        PickleValue::Items entries;
        for (const std::shared_ptr<zentrio::IOBase> &io : inputs ? device->get_inputs() : device->get_outputs())
            entries.append(description_entry(*io));
        // The dictionary maps each device position to the list of its IO entries; a device without
        // IOs of that kind gets an empty list.
        map.append({PickleValue::integer(device->position()), PickleValue::list(entries)});
    }
    cached = PickleWriter::write(PickleValue::dict(map));
    return cached;
}

// Library exceptions are logged, not thrown, so a failed reset leaves the simulation running with
// whatever state it reached.
void SimulatorBackend::reset(bool zero)
{
    if (!orvo_)
        return;
    try {
        if (zero) {
            // Opened without O_CREAT, so a missing file is only logged, and the file keeps its
            // inode that the control programs share.
            const int fd = ::open(QFile::encodeName(procimg_).constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || !write_zeros(fd, PROCESS_IMAGE_SIZE))
                qCWarning(lc, "Cannot reset the process image %s: %s", qUtf8Printable(procimg_),
                          qUtf8Printable(system_error()));
            if (fd >= 0)
                ::close(fd);
            // The inputs that the user set live on in the buffers of synchronised devices, whose
            // next pass would write them back: they become zero as well.
            for (const std::shared_ptr<zentrio::Device> &device : devices_)
                for (const std::shared_ptr<zentrio::IOBase> &io : device->get_outputs()) {
                    // A bit IO takes a boolean; any other IO gets length() zero bytes through the
                    // base-class setter, as ps_setvalue does for bytes.
                    if (io->is_bit())
                        io->set_value(false);
                    else
                        io->IOBase::set_value(zentrio::Bytes(static_cast<size_t>(io->length()), 0));
                }
            // Loads the zeroed file into the simulator object once the outputs were cleared.
            orvo_->readprocimg();
        } else {
            // Same order as the constructor: the normal-mode object writes its defaults first,
            // then the simulator-mode object.
            orvo_output_->setdefaultvalues();
            orvo_output_->writeprocimg();
            orvo_->setdefaultvalues();
            orvo_->writeprocimg();
        }
    } catch (const std::exception &e) {
        qCWarning(lc, "Resetting the simulator failed: %s", e.what());
    }
}
