// The whole process image as `ps_values` answers it, from address 0 on.
#pragma once

#include "watch/IoDescriptionMap.h"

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
