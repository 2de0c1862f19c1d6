#include "connection/XmlRpcCodec.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace xmlrpc {
namespace {

// ---------------------------------------------------------------- encoding
//
// XML-RPC needs only elements and escaped text, so the bytes are written directly: every
// request passes through here, and a general XML writer costs more than the call's own work.

class Writer {
public:
    Writer() { out_.reserve(256); }

    void open(const char *name) { out_.append('<').append(name).append('>'); }
    void close(const char *name) { out_.append("</").append(name).append('>'); }

    void element(const char *name, const QByteArray &raw)
    {
        open(name);
        out_.append(raw);
        close(name);
    }

    // Text with the characters that would end it or make it markup escaped. A carriage
    // return is escaped as well, since a parser would turn it into a line feed.
    void text(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        int plain_from = 0;
        for (int i = 0; i < utf8.size(); ++i) {
            const char *escaped = nullptr;
            switch (utf8[i]) {
            case '<': escaped = "&lt;"; break;
            case '>': escaped = "&gt;"; break;
            case '&': escaped = "&amp;"; break;
            case '\r': escaped = "&#13;"; break;
            default: continue;
            }
            out_.append(utf8.constData() + plain_from, i - plain_from).append(escaped);
            plain_from = i + 1;
        }
        out_.append(utf8.constData() + plain_from, utf8.size() - plain_from);
    }

    void text_element(const char *name, const QString &value)
    {
        open(name);
        text(value);
        close(name);
    }

    void value(const QVariant &value, int depth);

    // Encoded straight into the request piece by piece: a file of a few hundred MB is then in
    // memory once compressed and once as the request, never a third time as a whole base64 copy.
    void base64(const QByteArray &data)
    {
        constexpr int PIECE = 3 * 64 * 1024;  // a multiple of 3: no padding inside
        // Room for the rest of the request too, so that the buffer is not moved once more.
        if (data.size() > PIECE)
            out_.reserve(out_.size() + (data.size() + 2) / 3 * 4 + 64 * 1024);
        for (int from = 0; from < data.size(); from += PIECE) {
            const int size = std::min(PIECE, data.size() - from);
            out_.append(QByteArray::fromRawData(data.constData() + from, size).toBase64());
        }
    }

    QByteArray take() { return std::move(out_); }
    QByteArray &out() { return out_; }

private:
    QByteArray out_;
};

void Writer::value(const QVariant &value, int depth)
{
    if (depth > MAX_DEPTH)
        throw std::invalid_argument("XML-RPC value nested too deeply");
    open("value");
    switch (value.userType()) {
    case QMetaType::Bool:
        element("boolean", value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            throw std::invalid_argument("integer out of range for XML-RPC");
        const bool fits_i4 = number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max();
        element(fits_i4 ? "int" : "i8", QByteArray::number(number));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        element("double", QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1());
        break;
    case QMetaType::QString:
        text_element("string", value.toString());
        break;
    case QMetaType::QByteArray:
        open("base64");
        base64(value.toByteArray());
        close("base64");
        break;
    case QMetaType::QDateTime:
        element("dateTime.iso8601", value.toDateTime().toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss")).toLatin1());
        break;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        open("array");
        open("data");
        for (const QVariant &item : value.toList())
            this->value(item, depth + 1);
        close("data");
        close("array");
        break;
    }
    case QMetaType::QVariantMap: {
        open("struct");
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            open("member");
            text_element("name", it.key());
            this->value(it.value(), depth + 1);
            close("member");
        }
        close("struct");
        break;
    }
    default:
        throw std::invalid_argument(std::string("value of type ") + (value.typeName() ? value.typeName() : "null")
                                    + " cannot be sent over XML-RPC");
    }
    close("value");
}

const char PROLOG[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

QByteArray encode_request(const QString &method, const QVariantList &params)
{
    Writer w;
    w.out().append(PROLOG);
    w.open("methodCall");
    w.text_element("methodName", method);
    w.open("params");
    for (const QVariant &param : params) {
        w.open("param");
        w.value(param, 0);
        w.close("param");
    }
    w.close("params");
    w.close("methodCall");
    return w.take();
}

QByteArray encode_response(const QVariant &value)
{
    Writer w;
    w.out().append(PROLOG);
    w.open("methodResponse");
    w.open("params");
    w.open("param");
    w.value(value, 0);
    w.close("param");
    w.close("params");
    w.close("methodResponse");
    return w.take();
}

QByteArray encode_fault(int code, const QString &text)
{
    Writer w;
    w.out().append(PROLOG);
    w.open("methodResponse");
    w.open("fault");
    w.value(QVariantMap{{QStringLiteral("faultCode"), code}, {QStringLiteral("faultString"), text}}, 0);
    w.close("fault");
    w.close("methodResponse");
    return w.take();
}

}  // namespace xmlrpc
