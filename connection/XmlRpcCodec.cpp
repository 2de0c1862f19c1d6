#include "connection/XmlRpcCodec.h"


#include <QDateTime>
#include <QLocale>
#include <QXmlStreamWriter>

#include <functional>
#include <limits>
#include <stdexcept>

namespace xmlrpc {
namespace {

// ---------------------------------------------------------------- encoding

void write_value(QXmlStreamWriter &w, const QVariant &value, int depth)
{
    if (depth > MAX_DEPTH)
        throw std::invalid_argument("XML-RPC value nested too deeply");
    w.writeStartElement(QStringLiteral("value"));
    switch (value.userType()) {
    case QMetaType::Bool:
        w.writeTextElement(QStringLiteral("boolean"), value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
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
        w.writeTextElement(fits_i4 ? QStringLiteral("int") : QStringLiteral("i8"), QString::number(number));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        w.writeTextElement(QStringLiteral("double"),
                           QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        break;
    case QMetaType::QString:
        w.writeTextElement(QStringLiteral("string"), value.toString());
        break;
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("base64"), QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::QDateTime:
        w.writeTextElement(QStringLiteral("dateTime.iso8601"),
                           value.toDateTime().toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss")));
        break;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        w.writeStartElement(QStringLiteral("array"));
        w.writeStartElement(QStringLiteral("data"));
        for (const QVariant &item : value.toList())
            write_value(w, item, depth + 1);
        w.writeEndElement();
        w.writeEndElement();
        break;
    }
    case QMetaType::QVariantMap: {
        w.writeStartElement(QStringLiteral("struct"));
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            w.writeStartElement(QStringLiteral("member"));
            w.writeTextElement(QStringLiteral("name"), it.key());
            write_value(w, it.value(), depth + 1);
            w.writeEndElement();
        }
        w.writeEndElement();
        break;
    }
    default:
        throw std::invalid_argument(std::string("value of type ") + (value.typeName() ? value.typeName() : "null")
                                    + " cannot be sent over XML-RPC");
    }
    w.writeEndElement();
}

QByteArray encode_with(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray out;
    out.reserve(256);
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    body(w);
    w.writeEndDocument();
    return out;
}

}  // namespace

QByteArray encode_request(const QString &method, const QVariantList &params)
{
    return encode_with([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("methodCall"));
        w.writeTextElement(QStringLiteral("methodName"), method);
        w.writeStartElement(QStringLiteral("params"));
        for (const QVariant &param : params) {
            w.writeStartElement(QStringLiteral("param"));
            write_value(w, param, 0);
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    });
}


QByteArray encode_response(const QVariant &value)
{
    return encode_with([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("methodResponse"));
        w.writeStartElement(QStringLiteral("params"));
        w.writeStartElement(QStringLiteral("param"));
        write_value(w, value, 0);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
}

QByteArray encode_fault(int code, const QString &text)
{
    return encode_with([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("methodResponse"));
        w.writeStartElement(QStringLiteral("fault"));
        write_value(w, QVariantMap{{QStringLiteral("faultCode"), code}, {QStringLiteral("faultString"), text}}, 0);
        w.writeEndElement();
        w.writeEndElement();
    });
}

}  // namespace xmlrpc
