#include "connection/XmlRpcCodec.h"

#include "connection/RemoteError.h"

#include <QDateTime>
#include <QLocale>
#include <QXmlStreamReader>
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

// ---------------------------------------------------------------- decoding

class Decoder {
public:
    explicit Decoder(const QByteArray &body) : r_(body) {}

    QVariant response()
    {
        expect_start(QStringLiteral("methodResponse"));
        const QString kind = next_start();
        QVariant result;
        if (kind == QLatin1String("fault")) {
            expect_start(QStringLiteral("value"));
            throw_fault(read_value(0));
        } else if (kind == QLatin1String("params")) {
            QVariantList params;
            while (next_start_or_end() == QXmlStreamReader::StartElement) {
                if (r_.name() != QLatin1String("param"))
                    fail(QStringLiteral("unexpected element <%1> in params").arg(r_.name()));
                expect_start(QStringLiteral("value"));
                params.append(read_value(0));
                expect_end(QStringLiteral("param"));
            }
            if (params.size() == 1)
                result = params.constFirst();
            else if (!params.isEmpty())
                result = params;
        } else {
            fail(QStringLiteral("unexpected element <%1> in methodResponse").arg(kind));
        }
        expect_end(QStringLiteral("methodResponse"));
        while (!r_.atEnd()) {
            const auto token = r_.readNext();
            if (token == QXmlStreamReader::Characters && !r_.isWhitespace())
                fail(QStringLiteral("text after the response"));
        }
        check_reader();
        return result;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw ProtocolError(QStringLiteral("Invalid XML-RPC response: %1").arg(what));
    }

    void check_reader() const
    {
        if (r_.hasError())
            fail(QStringLiteral("%1 (line %2, column %3)").arg(r_.errorString()).arg(r_.lineNumber()).arg(r_.columnNumber()));
    }

    // Reads up to the next start or end element, skipping blanks, comments and the prolog.
    QXmlStreamReader::TokenType next_start_or_end()
    {
        while (true) {
            const auto token = r_.readNext();
            switch (token) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return token;
            case QXmlStreamReader::Characters:
                if (!r_.isWhitespace())
                    fail(QStringLiteral("unexpected text '%1'").arg(r_.text().left(40)));
                break;
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("document type declarations are not accepted"));
            default:
                check_reader();
                fail(QStringLiteral("unexpected end of document"));
            }
        }
    }

    QString next_start()
    {
        if (next_start_or_end() != QXmlStreamReader::StartElement)
            fail(QStringLiteral("unexpected </%1>").arg(r_.name()));
        return r_.qualifiedName().toString();
    }

    void expect_start(const QString &name)
    {
        const QString found = next_start();
        if (found != name)
            fail(QStringLiteral("expected <%1>, found <%2>").arg(name, found));
    }

    void expect_end(const QString &name)
    {
        if (next_start_or_end() != QXmlStreamReader::EndElement || r_.qualifiedName() != name)
            fail(QStringLiteral("expected </%1>").arg(name));
    }

    QString element_text()
    {
        const QString text = r_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        check_reader();
        return text;
    }

    // Current token: <value>. Leaves the reader on </value>.
    QVariant read_value(int depth)
    {
        if (depth > MAX_DEPTH)
            fail(QStringLiteral("values nested too deeply"));
        QString text;
        while (true) {
            const auto token = r_.readNext();
            if (token == QXmlStreamReader::Characters) {
                text += r_.text();
            } else if (token == QXmlStreamReader::Comment) {
                continue;
            } else if (token == QXmlStreamReader::EndElement) {
                return text;  // a value without a type element is a string
            } else if (token == QXmlStreamReader::StartElement) {
                if (!text.trimmed().isEmpty())
                    fail(QStringLiteral("text beside a typed value"));
                QVariant value = read_typed(depth);
                expect_end(QStringLiteral("value"));
                return value;
            } else {
                check_reader();
                fail(QStringLiteral("unexpected content in <value>"));
            }
        }
    }

    QVariant read_typed(int depth)
    {
        const QString type = r_.qualifiedName().toString();
        if (type == QLatin1String("string"))
            return element_text();
        if (type == QLatin1String("int") || type == QLatin1String("i4") || type == QLatin1String("i8")
            || type == QLatin1String("ex:i8")) {
            bool ok = false;
            const qlonglong number = element_text().trimmed().toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("invalid integer"));
            if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
                return static_cast<int>(number);
            return number;
        }
        if (type == QLatin1String("boolean")) {
            const QString text = element_text().trimmed();
            if (text == QLatin1String("1"))
                return true;
            if (text == QLatin1String("0"))
                return false;
            fail(QStringLiteral("invalid boolean"));
        }
        if (type == QLatin1String("double")) {
            bool ok = false;
            const double number = element_text().trimmed().toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("invalid double"));
            return number;
        }
        if (type == QLatin1String("base64"))
            return QByteArray::fromBase64(element_text().toLatin1());
        if (type == QLatin1String("dateTime.iso8601")) {
            const QString text = element_text().trimmed();
            QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
            if (!time.isValid())
                time = QDateTime::fromString(text, Qt::ISODate);
            if (!time.isValid())
                fail(QStringLiteral("invalid dateTime.iso8601"));
            return time;
        }
        if (type == QLatin1String("nil") || type == QLatin1String("ex:nil")) {
            element_text();
            return {};
        }
        if (type == QLatin1String("array"))
            return read_array(depth);
        if (type == QLatin1String("struct"))
            return read_struct(depth);
        fail(QStringLiteral("unknown value type <%1>").arg(type));
    }

    QVariant read_array(int depth)
    {
        expect_start(QStringLiteral("data"));
        QVariantList list;
        while (next_start_or_end() == QXmlStreamReader::StartElement) {
            if (r_.name() != QLatin1String("value"))
                fail(QStringLiteral("unexpected element <%1> in array").arg(r_.name()));
            list.append(read_value(depth + 1));
        }
        if (r_.name() != QLatin1String("data"))
            fail(QStringLiteral("expected </data>"));
        expect_end(QStringLiteral("array"));
        return list;
    }

    QVariant read_struct(int depth)
    {
        QVariantMap map;
        while (next_start_or_end() == QXmlStreamReader::StartElement) {
            if (r_.name() != QLatin1String("member"))
                fail(QStringLiteral("unexpected element <%1> in struct").arg(r_.name()));
            expect_start(QStringLiteral("name"));
            const QString name = element_text();
            expect_start(QStringLiteral("value"));
            map.insert(name, read_value(depth + 1));
            expect_end(QStringLiteral("member"));
        }
        if (r_.name() != QLatin1String("struct"))
            fail(QStringLiteral("expected </struct>"));
        return map;
    }

    [[noreturn]] void throw_fault(const QVariant &value) const
    {
        const QVariantMap fault = value.toMap();
        if (value.userType() != QMetaType::QVariantMap || fault.value(QStringLiteral("faultCode")).userType() != QMetaType::Int)
            fail(QStringLiteral("malformed fault"));
        throw XmlRpcFault(fault.value(QStringLiteral("faultCode")).toInt(),
                          fault.value(QStringLiteral("faultString")).toString());
    }

    QXmlStreamReader r_;
};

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

QVariant decode_response(const QByteArray &body)
{
    return Decoder(body).response();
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
