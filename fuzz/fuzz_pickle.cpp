// Decodes arbitrary bytes as a pickle and as an IO description: each must give a value or a
// clear refusal, never crash, hang, read out of bounds or allocate what the input does not hold.
// What the reader accepts must survive a round trip through the writer.
#include "connection/PickleWriter.h"
#include "iodata/IoDescriptionMap.h"
#include "iodata/PickleReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    PickleValue value;
    try {
        value = PickleReader::read(bytes);
    } catch (const PickleError &) {
        return 0;
    }
    (void)value.repr().size();
    if (value.tree_size() < 100000) {
        const QByteArray again = PickleWriter::write(value, 5);
        if (PickleReader::read(again) != value)
            std::abort();
    }
    try {
        QStringList skipped;
        const IoDescriptionMap map = IoDescriptionMap::from_value(value, &skipped);
        (void)map.to_value(9);
        for (int position : map.positions())
            (void)device_length(map.entries(position), {});
    } catch (const DescriptionError &) {
    }
    return 0;
}
