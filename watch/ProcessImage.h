// The whole process image as `ps_values` answers it, from address 0 on.
#pragma once

#include "iodata/IoDescriptionMap.h"

#include <QByteArray>
#include <QVariant>

class ProcessImage final {
public:
    ProcessImage() = default;
    explicit ProcessImage(const QByteArray &bytes) : bytes_(bytes) {}
    // The XML-RPC answer (base64); any other type gives the empty image.
    static ProcessImage from_variant(const QVariant &answer);

    // Empty: no image could be read.
    bool isEmpty() const { return bytes_.isEmpty(); }
    const QByteArray &bytes() const { return bytes_; }

    // The IO's value in process-image form: a bool for a bit IO (bit 0 is the least significant),
    // the IO's bytes otherwise. Invalid when the image does not reach that far.
    QVariant value(const IoEntry &entry) const;

private:
    QByteArray bytes_;
};

// One `ps_values` call: the image, or why there is none. Every reader of the whole image goes
// through here, so that each failure is told apart and logged the same way.
struct ImageRead {
    enum class Outcome { read, failed, driver_reset };
    Outcome outcome = Outcome::failed;
    ProcessImage image; // empty unless read
    QString reason;     // why it failed, for the log and for the user

    bool ok() const { return outcome == Outcome::read; }
};

// Asks the connected service. A fault means the service reset its process-image driver (the
// Lumexa configuration changed under it); any other error, or an answer that is no image, fails.
ImageRead read_process_image();
