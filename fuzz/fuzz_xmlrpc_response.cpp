// Decodes arbitrary bytes as an XML-RPC response: it must return a value or throw one of the
// codec's errors, never crash, hang or read out of bounds; and what it decoded must encode and
// decode to the same value.
#include "connection/RemoteError.h"
#include "connection/XmlRpcCodec.h"

#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Equality of decoded values, with NaN equal to itself.
bool same(const QVariant &a, const QVariant &b)
{
    if (a.userType() != b.userType())
        return false;
    switch (a.userType()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QVariantList: {
        const QVariantList l = a.toList(), r = b.toList();
        if (l.size() != r.size())
            return false;
        for (int i = 0; i < l.size(); ++i)
            if (!same(l[i], r[i]))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap l = a.toMap(), r = b.toMap();
        if (l.keys() != r.keys())
            return false;
        for (auto it = l.cbegin(); it != l.cend(); ++it)
            if (!same(it.value(), r.value(it.key())))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QVariant value;
    try {
        value = xmlrpc::decode_response(body);
    } catch (const RemoteError &) {
        return 0;
    } catch (const std::invalid_argument &) {
        return 0;
    }
    if (!value.isValid())
        return 0;
    if (!same(xmlrpc::decode_response(xmlrpc::encode_response(value)), value))
        std::abort();
    return 0;
}
