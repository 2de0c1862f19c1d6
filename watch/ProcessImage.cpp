/*
 * Reads the whole process image with one remote call and picks single IO values out of it.
 * read_process_image sorts each call into read, failed or driver reset, and logs each failure.
 * ProcessImage::value checks every address against the image size before it touches a byte.
 */
#include "watch/ProcessImage.h"

#include "connection/ConnectionManager.h"
#include "connection/RemoteError.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "processimage")
}

ImageRead read_process_image()
{
    ImageRead read;
    try {
        // An answer that is no byte array becomes the empty image, so it counts as a failure too.
        read.image = ProcessImage::from_variant(cm().call_remote_function(QStringLiteral("ps_values"), {}, {}, true));
        if (read.image.isEmpty())
            read.reason = QStringLiteral("the answer is no process image");
        else
            read.outcome = ImageRead::Outcome::read;
    } catch (const XmlRpcFault &e) {
        // Only a fault marks a driver reset.
        read.outcome = ImageRead::Outcome::driver_reset;
        read.reason = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        // The outcome keeps its default, failed.
        read.reason = QString::fromUtf8(e.what());
    }
    if (read.outcome == ImageRead::Outcome::driver_reset)
        qCWarning(lc, "Detected Lumexa reset: %s", qUtf8Printable(read.reason));
    else if (!read.ok())
        qCWarning(lc, "Can not read the process image: %s", qUtf8Printable(read.reason));
    return read;
}

ProcessImage ProcessImage::from_variant(const QVariant &answer)
{
    return answer.userType() == QMetaType::QByteArray ? ProcessImage(answer.toByteArray()) : ProcessImage();
}

QVariant ProcessImage::value(const IoEntry &entry) const
{
    const qint64 length = entry.is_bit() ? 1 : entry.byte_length;
    // With a 10-byte image, byte_address 8 and byte_length 4 end at 12 > 10, so the value is
    // invalid. A bit IO needs only byte_address < size.
    if (entry.byte_address < 0 || length < 1 || entry.byte_address + length > bytes_.size())
        return {};
    if (entry.is_bit()) {
        if (entry.bit_address > 7)
            return {};
        // With a byte of 8 and bit_address 3: (8 >> 3) & 1 = 1, so the value is true.
        return bool((static_cast<unsigned char>(bytes_[entry.byte_address]) >> entry.bit_address) & 1);
    }
    return bytes_.mid(entry.byte_address, int(length));
}
