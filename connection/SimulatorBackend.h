// The local simulator: a plain 4096-byte file stands in for the controller's process image, and
// two Zentrio module objects work on it. One in normal mode puts the default values of the
// configuration's outputs into the file; one in simulator mode plays the hardware: it sees the
// configured outputs as its inputs and writes the configured inputs. While the connection
// manager simulates, it routes the watch mode's service calls here.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <sys/types.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zentrio {
class Device;
class Zentrio;
}  // namespace zentrio

// A simulation that could not start, with the text for the user.
class SimulatorError : public std::runtime_error {
public:
    // `image_touched`: the file was found fit to be a process image (or was made one), so the
    // failure lies elsewhere and removing the file on a failed start is what the user asked for.
    SimulatorError(const QString &text, bool image_touched)
        : std::runtime_error(text.toStdString()), text_(text), image_touched_(image_touched)
    {
    }
    const QString &text() const { return text_; }
    bool image_touched() const { return image_touched_; }

private:
    QString text_;
    bool image_touched_;
};

class SimulatorBackend final {
public:
    enum class Start {
        LumexaDefaults,  // every configured input and output gets its default value
        EmptyImage,      // the file becomes 4096 zero bytes, then the defaults as above
        KeepValues,      // the file's values stay as they are
    };

    static constexpr int PROCESS_IMAGE_SIZE = 4096;

    // Prepares the file and builds both module objects; throws SimulatorError.
    SimulatorBackend(const QString &configrsc, const QString &procimg, Start how);
    // Ends the simulation if end() was not called.
    ~SimulatorBackend();
    Q_DISABLE_COPY(SimulatorBackend)

    const QString &configrsc() const { return configrsc_; }
    const QString &procimg() const { return procimg_; }

    // True when both paths name one file: the same file on disk under any name or link, or, for
    // a file not there yet, the same absolute path.
    static bool same_file(const QString &a, const QString &b);

    // The service methods answered here, in the order the method list shows them.
    static QStringList methods();

    // Answers a service call as the service would; `default_value` for any other method.
    // Callers serialise calls; the synchronisation thread runs beside them.
    QVariant answer(const QString &name, const QVariantList &args, const QVariant &default_value);

    // Back to the start: zero bytes everywhere (`zero`), or the configuration's default values.
    void reset(bool zero);

    // Stops the synchronisation, writes the outputs and closes the file. Idempotent.
    void end();

    // Parts of the answers, public for tests and benchmarks.
    QByteArray ps_values();
    QVariantList ps_setvalue(const QVariantList &args);
    QVariantList ps_devices() const;
    QByteArray io_descriptions(bool inputs) const;

private:
    static void prepare_file(const QString &procimg, Start how);
    bool image_file_gone();

    QString configrsc_;
    QString procimg_;
    std::unique_ptr<zentrio::Zentrio> orvo_output_;  // normal mode
    std::unique_ptr<zentrio::Zentrio> orvo_;         // simulator mode
    // The simulator-mode devices in offset order; the configuration does not change while the
    // simulation runs.
    std::vector<std::shared_ptr<zentrio::Device>> devices_;
    int length_ = 0;
    // The answers of ps_inps and ps_outs, made on first use.
    mutable QByteArray inputs_pickle_;
    mutable QByteArray outputs_pickle_;
    // Identity of the file at the start: a file deleted or replaced meanwhile is no longer the one
    // the control programs share with us.
    dev_t file_device_ = 0;
    ino_t file_inode_ = 0;
    bool gone_reported_ = false;
};
