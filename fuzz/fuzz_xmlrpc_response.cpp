// Decodes arbitrary bytes as an XML-RPC response: it must return a value or throw one of the
// codec's errors, never crash, hang or read out of bounds.
#include "connection/RemoteError.h"
#include "connection/XmlRpcCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        const QVariant value = xmlrpc::decode_response(body);
        // What we decoded must encode again.
        if (value.isValid())
            (void)xmlrpc::encode_response(value);
    } catch (const RemoteError &) {
    } catch (const std::invalid_argument &) {
    }
    return 0;
}
