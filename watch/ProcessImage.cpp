#include "watch/ProcessImage.h"

ProcessImage ProcessImage::from_variant(const QVariant &answer)
{
    return answer.userType() == QMetaType::QByteArray ? ProcessImage(answer.toByteArray()) : ProcessImage();
}

QVariant ProcessImage::value(const IoEntry &entry) const
{
    const qint64 length = entry.is_bit() ? 1 : entry.byte_length;
    if (entry.byte_address < 0 || length < 1 || entry.byte_address + length > bytes_.size())
        return {};
    if (entry.is_bit()) {
        if (entry.bit_address > 7)
            return {};
        return bool((static_cast<unsigned char>(bytes_[entry.byte_address]) >> entry.bit_address) & 1);
    }
    return bytes_.mid(entry.byte_address, int(length));
}
