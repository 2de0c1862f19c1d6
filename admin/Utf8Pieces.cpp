#include "admin/Utf8Pieces.h"

namespace {

// Length of the sequence a lead byte starts; 0 for a byte that starts none.
int sequence_length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Where an unfinished but so far well-formed sequence starts at the end of `bytes`, or its size.
qsizetype unfinished_tail(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back for its lead
        return sequence_length(byte) > back ? size - back : size;
    }
    return size;
}

}  // namespace

QString Utf8Pieces::decode(const QByteArray &piece)
{
    QByteArray bytes = pending_.isEmpty() ? piece : pending_ + piece;
    const qsizetype complete = unfinished_tail(bytes);
    pending_ = bytes.mid(complete);
    bytes.truncate(complete);
    // With its size: the QByteArray overload would end the text at the first NUL byte.
    return QString::fromUtf8(bytes.constData(), static_cast<int>(bytes.size()));
}
