// Decoding of XML-RPC responses.
//
// A small pull parser over the response's bytes, made for the XML that XML-RPC uses: elements,
// text with the predefined and numeric character references, CDATA sections, comments and
// processing instructions. Document type declarations are refused, so no entity can expand.
// Text is decoded as UTF-8 straight from the bytes, and base64 values never pass through
// UTF-16, which keeps a 4 KiB process image cheap to decode.
#include "connection/RemoteError.h"
#include "connection/XmlRpcCodec.h"

#include <QDateTime>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace xmlrpc {
namespace {

// Only the four white-space characters that XML allows between markup count as blank, so any other
// byte ends a run of blanks.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// True for an empty view as well, so an empty text beside a typed value or inside a nil passes.
bool all_blank(std::string_view s)
{
    for (char c : s)
        if (!is_blank(c))
            return false;
    return true;
}

// Strips blanks from both ends without copying; the result still points into the caller's string,
// which must outlive it.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Decodes base64, skipping line breaks and any other character outside the alphabet, and
// stopping at the padding. Runs of four alphabet characters, all of an answer except around
// its line breaks, are decoded a group at a time: the process image arrives this way several
// times a second.
QByteArray decode_base64(std::string_view text)
{
    // Maps each byte to its six-bit value in the standard base64 alphabet and every other byte to
    // -1; built once, on first use.
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return t;
    }();
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = in + text.size();
    QByteArray out;
    // Four alphabet characters give at most three bytes, and the three spare bytes cover a last
    // group cut short; the buffer is shrunk to the bytes written at the end.
    out.resize(static_cast<int>(text.size() / 4 * 3 + 3));
    char *o = out.data();
    // buffer collects six-bit values and bits counts those not yet written out; between characters
    // bits stays below 8, so it is 0, 2, 4 or 6.
    unsigned int buffer = 0;
    int bits = 0;
    while (in != end) {
        // The fast path runs only on a byte boundary, with no bits pending; after a stray
        // character it resumes once four more alphabet characters have brought bits back to 0.
        if (bits == 0) {
            while (end - in >= 4) {
                const int a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
                // A -1 in any of the four makes the OR negative; the group is then left to the
                // character-by-character path, which skips the line break or other stray byte.
                if ((a | b | c | d) < 0)
                    break;
                // Four six-bit values make one 24-bit group: "TWFu" gives 19, 22, 5 and 46, so
                // 0x4D616E, written as the three bytes of "Man".
                const unsigned int group = (static_cast<unsigned int>(a) << 18) | (static_cast<unsigned int>(b) << 12)
                                           | (static_cast<unsigned int>(c) << 6) | static_cast<unsigned int>(d);
                o[0] = static_cast<char>(group >> 16);
                o[1] = static_cast<char>(group >> 8);
                o[2] = static_cast<char>(group);
                o += 3;
                in += 4;
            }
            if (in == end)
                break;
        }
        const unsigned char ch = *in++;
        // Padding ends the value: anything after the first '=' is ignored, and pending bits, fewer
        // than 8, are dropped.
        if (ch == '=')
            break;
        const int v = table[ch];
        if (v < 0)
            continue;
        // Only the low bits of buffer are ever read, so its older bits may shift out.
        buffer = (buffer << 6) | static_cast<unsigned int>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    // Trims the spare room to the bytes actually written.
    out.resize(static_cast<int>(o - out.constData()));
    return out;
}

// Walks the body with a single cursor, p_; each method consumes what it reads and throws a
// ProtocolError through fail on the first deviation, so no partial result is returned.
class Parser {
public:
    // The parser keeps pointers into body, which must outlive it; decode_response uses it within
    // one expression.
    explicit Parser(const QByteArray &body)
        : begin_(body.constData()), p_(body.constData()), end_(body.constData() + body.size())
    {
    }

    // Reads the whole body: a methodResponse holding either a fault, thrown as an XmlRpcFault, or
    // params. One param yields its value, several yield a QVariantList, and none or "<params/>"
    // yields an invalid QVariant.
    QVariant response()
    {
        // The prolog may hold an XML declaration, comments and blanks; a document type declaration
        // is refused here.
        skip_misc(true);
        expect_open("methodResponse");
        skip_misc();
        QVariant result;
        const std::string_view kind = peek_open();
        if (kind == "fault") {
            expect_open("fault");
            skip_misc();
            // A self-closing "<value/>" cannot hold the fault struct.
            if (expect_open("value"))
                fail("malformed fault");
            throw_fault(value(0));
        }
        if (kind != "params")
            fail("unexpected element in methodResponse");
        QVariantList params;
        // "<params/>" has no content and no end tag to read.
        if (!expect_open("params")) {
            while (true) {
                skip_misc();
                if (at_close())
                    break;
                if (expect_open("param"))
                    fail("empty param");
                skip_misc();
                // "<value/>" stands for an empty string, as an untyped empty value would.
                if (!expect_open("value"))
                    params.append(value(0));
                else
                    params.append(QString());
                skip_misc();
                expect_close("param");
            }
            expect_close("params");
        }
        if (params.size() == 1)
            result = params.constFirst();
        else if (!params.isEmpty())
            result = params;
        skip_misc();
        expect_close("methodResponse");
        skip_misc();
        // Only blanks, comments and processing instructions may follow the root element.
        if (p_ != end_)
            fail("content after the response");
        return result;
    }

private:
    // Reports the error at the cursor; fail_at serves errors found after the cursor has moved past
    // their cause.
    [[noreturn]] void fail(const char *what) const { fail_at(what, p_); }

    // Reports the offset of `at` from the start of the answer, so that the fault can be found
    // in a captured answer.
    [[noreturn]] void fail_at(const char *what, const char *at) const
    {
        throw ProtocolError(QStringLiteral("Invalid XML-RPC response: %1 at byte %2")
                                .arg(QString::fromLatin1(what))
                                .arg(static_cast<qint64>(at - begin_)));
    }

    bool starts_with(const char *s) const
    {
        const size_t n = std::strlen(s);
        // The remaining length is checked first, so a prefix near the end of the body never reads
        // past end_.
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    // Skips "<?...?>" or "<!--...-->" at the current position; false when neither is there.
    bool skip_comment_or_pi()
    {
        // A comment or processing instruction with no closing marker makes find throw
        // "unterminated markup".
        if (starts_with("<!--")) {
            const char *close = find("-->", p_ + 4);
            p_ = close + 3;
            return true;
        }
        if (starts_with("<?")) {
            const char *close = find("?>", p_ + 2);
            p_ = close + 2;
            return true;
        }
        return false;
    }

    const char *find(const char *needle, const char *from) const
    {
        // Bounded by end_, so a match can never lie past the body.
        const std::string_view rest(from, static_cast<size_t>(end_ - from));
        const size_t at = rest.find(needle);
        if (at == std::string_view::npos)
            fail("unterminated markup");
        return from + at;
    }

    // Skips blanks, comments and processing instructions.
    void skip_misc(bool prolog = false)
    {
        // Comments and processing instructions are tried before the "<!" test, so "<!--" is
        // skipped while "<!DOCTYPE" or a stray "<![CDATA[" fails; any other '<' is a tag and ends
        // the skip.
        while (p_ != end_) {
            if (is_blank(*p_)) {
                ++p_;
            } else if (*p_ == '<' && skip_comment_or_pi()) {
            } else if (starts_with("<!")) {
                fail(prolog ? "document type declarations are not accepted" : "unexpected markup");
            } else if (*p_ == '<') {
                return;
            } else {
                // Text belongs only inside values; between elements anything but blanks is an
                // error.
                fail("unexpected text");
            }
        }
    }

    // A name runs up to a blank, '>' or '/': for "<value/>" it is "value", for "</param >" it is
    // "param".
    std::string_view tag_name(const char *from) const
    {
        const char *q = from;
        while (q != end_ && !is_blank(*q) && *q != '>' && *q != '/')
            ++q;
        if (q == from)
            fail("element without a name");
        return {from, static_cast<size_t>(q - from)};
    }

    // Name of the start tag at the current position; empty when there is none.
    std::string_view peek_open() const
    {
        // End tags, a lone '<' as the last byte and the end of the body give an empty name, which
        // no expected name matches.
        if (p_ == end_ || *p_ != '<' || p_ + 1 == end_ || p_[1] == '/')
            return {};
        return tag_name(p_ + 1);
    }

    // Needs both bytes present, so a '<' as the last byte is no end tag.
    bool at_close() const { return end_ - p_ >= 2 && p_[0] == '<' && p_[1] == '/'; }

    // Consumes the start tag `name`; returns true when it closes itself ("<name/>").
    bool expect_open(std::string_view name)
    {
        // An exact comparison: "<valueX>" reads as "valueX" and fails, as does an end tag, whose
        // name peek_open reports empty.
        if (name.empty() || peek_open() != name)
            fail("unexpected element");
        // Skips '<' and the name; the loop then consumes the rest of the tag up to its '>'.
        p_ += 1 + name.size();
        // Attributes are allowed and ignored; quoted values may hold '>'.
        char quote = 0;
        while (p_ != end_) {
            const char c = *p_++;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                // '>' has just been consumed, so p_[-2] is the byte before it, which always lies
                // within the tag since '<' and the name precede it.
                return p_[-2] == '/';
            } else if (c == '<') {
                // A '<' outside quotes means a new tag began before this one closed.
                fail("malformed start tag");
            }
        }
        fail("unterminated start tag");
    }

    void expect_close(std::string_view name)
    {
        if (!at_close() || tag_name(p_ + 2) != name)
            fail("expected end tag");
        p_ += 2 + name.size();
        // Blanks are allowed between the name and '>', as in "</value >".
        while (p_ != end_ && is_blank(*p_))
            ++p_;
        if (p_ == end_ || *p_ != '>')
            fail("malformed end tag");
        ++p_;
    }

    // Reads character data up to the next tag: decodes references, keeps CDATA as it is and
    // drops comments.
    std::string text()
    {
        std::string out;
        while (p_ != end_) {
            // Everything before the next '<' is character data; with no '<' left the element can
            // never close, so the text is decoded and the parse then fails.
            const char *lt = static_cast<const char *>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
            const char *stop = lt ? lt : end_;
            append_decoded(out, p_, stop);
            p_ = stop;
            if (!lt)
                fail("unexpected end of document");
            // CDATA content is taken as it is, references included, and the text goes on after it:
            // "a<![CDATA[&amp;]]>b" yields "a&amp;b".
            if (starts_with("<![CDATA[")) {
                const char *close = find("]]>", p_ + 9);
                out.append(p_ + 9, static_cast<size_t>(close - (p_ + 9)));
                p_ = close + 3;
            } else if (starts_with("<!--")) {
                // A comment inside text is dropped and the text on both sides joins.
                skip_comment_or_pi();
            } else {
                // Any other '<', be it a start tag, an end tag or a processing instruction, ends
                // the text and is left for the caller.
                break;
            }
        }
        return out;
    }

    void append_decoded(std::string &out, const char *from, const char *to) const
    {
        while (from != to) {
            const char *amp = static_cast<const char *>(std::memchr(from, '&', static_cast<size_t>(to - from)));
            if (!amp) {
                out.append(from, static_cast<size_t>(to - from));
                return;
            }
            out.append(from, static_cast<size_t>(amp - from));
            // The ';' is searched for only up to `to`, so a reference cannot run into markup; more
            // than 11 bytes between '&' and ';' are refused, which still admits "&#x10FFFF;".
            const char *semi = static_cast<const char *>(std::memchr(amp, ';', static_cast<size_t>(to - amp)));
            if (!semi || semi - amp > 12)
                fail("malformed character reference");
            append_reference(out, std::string_view(amp + 1, static_cast<size_t>(semi - amp - 1)));
            from = semi + 1;
        }
    }

    // Only the five predefined entities and numeric references are known, as no document type may
    // declare others; "&#;" falls through to the unknown-entity error.
    void append_reference(std::string &out, std::string_view ref) const
    {
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() > 1 && ref[0] == '#')
            append_code_point(out, ref.substr(1));
        else
            fail("unknown entity");
    }

    void append_code_point(std::string &out, std::string_view digits) const
    {
        // Only a lowercase 'x' marks hexadecimal: "&#x41;" and "&#65;" both give 'A', while
        // "&#X41;" fails to parse as decimal.
        const bool hex = !digits.empty() && digits[0] == 'x';
        if (hex)
            digits.remove_prefix(1);
        bool ok = false;
        const uint code = QByteArray(digits.data(), static_cast<int>(digits.size())).toUInt(&ok, hex ? 16 : 10);
        // Rejects NUL, lone surrogate values and anything beyond U+10FFFF, so only encodable code
        // points reach the UTF-8 conversion.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail("invalid character reference");
        const char32_t c = code;
        // The code point goes through QString to become its UTF-8 bytes, matching the UTF-8 text
        // around it.
        out += QString::fromUcs4(&c, 1).toStdString();
    }

    // Text stays as UTF-8 bytes until a string value is made from it.
    static QString to_qstring(const std::string &s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

    // After "<value>": the value up to and including "</value>".
    QVariant value(int depth)
    {
        // depth counts the enclosing arrays and structs, so a deeply nested answer fails before
        // the recursion goes deeper.
        if (depth > MAX_DEPTH)
            fail("values nested too deeply");
        // Reads whatever precedes the first tag: either the whole untyped value or the blanks
        // before a type element.
        std::string plain = text();
        if (at_close()) {
            expect_close("value");
            return to_qstring(plain);  // a value without a type element is a string
        }
        // Mixed content such as "<value>x<int>1</int></value>" is refused; only blanks may
        // surround the type element.
        if (!all_blank(plain))
            fail("text beside a typed value");
        QVariant result = typed(depth);
        skip_misc();
        expect_close("value");
        return result;
    }

    // Character data up to the next tag when it holds no reference, consumed and left in
    // place instead of copied; nothing when text() has to decode it.
    std::optional<std::string_view> plain_text()
    {
        // Succeeds only when the next tag is an end tag and no '&' precedes it; with CDATA, a
        // comment or a reference the cursor stays put and text() does the work.
        const char *lt = static_cast<const char *>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
        if (!lt || lt + 1 == end_ || lt[1] != '/')
            return std::nullopt;
        if (std::memchr(p_, '&', static_cast<size_t>(lt - p_)))
            return std::nullopt;
        const std::string_view plain(p_, static_cast<size_t>(lt - p_));
        p_ = lt;
        return plain;
    }

    // The text content of a simple element whose start tag was consumed.
    std::string simple_content(std::string_view name, bool empty)
    {
        // A self-closing element has no content and no end tag, so nothing is read.
        if (empty)
            return {};
        std::string content = text();
        expect_close(name);
        return content;
    }

    // Errors in a value's content point at its type element.
    QVariant typed(int depth)
    {
        // Kept so that content errors point at the type element, not at the end tag where the
        // cursor stands by then.
        const char *start = p_;
        const std::string_view type = peek_open();
        if (type == "array" || type == "struct") {
            const bool empty = expect_open(type);
            // Arrays and structs recurse through value, which is where depth is checked.
            return type == "array" ? array(depth, empty) : structure(depth, empty);
        }
        // "ex:i8" and "ex:nil" are accepted beside the plain names; any other type element fails
        // before its content is read.
        if (type != "string" && type != "base64" && type != "int" && type != "i4" && type != "i8" && type != "ex:i8"
            && type != "boolean" && type != "double" && type != "dateTime.iso8601" && type != "nil" && type != "ex:nil")
            fail("unknown value type");
        const bool empty = expect_open(type);
        if (type == "base64" && !empty) {
            // Base64 without references or CDATA is decoded straight from the body, with no copy
            // into a string.
            if (const auto plain = plain_text()) {
                expect_close(type);
                return decode_base64(*plain);
            }
        }
        // A self-closing scalar gives empty content: "<string/>" is an empty string, "<base64/>"
        // an empty byte array and "<nil/>" passes, while "<int/>", "<boolean/>", "<double/>" and
        // an empty dateTime fail below.
        const std::string content = simple_content(type, empty);
        if (type == "string")
            return to_qstring(content);
        if (type == "base64")
            return decode_base64(content);
        if (type == "boolean") {
            const std::string_view v = trimmed(content);
            // Only "1" and "0" are valid, blanks aside; "true" fails.
            if (v == "1" || v == "0")
                return v == "1";
            fail_at("invalid boolean", start);
        }
        if (type == "double") {
            bool ok = false;
            const double number = QByteArray::fromStdString(std::string(trimmed(content))).toDouble(&ok);
            if (!ok)
                fail_at("invalid double", start);
            return number;
        }
        if (type == "dateTime.iso8601") {
            const QString text = to_qstring(content).trimmed();
            // The compact form without dashes is tried first, then Qt's ISO 8601 parsing.
            QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
            if (!time.isValid())
                time = QDateTime::fromString(text, Qt::ISODate);
            if (!time.isValid())
                fail_at("invalid dateTime.iso8601", start);
            return time;
        }
        if (type == "nil" || type == "ex:nil") {
            // A nil must be empty or hold blanks only.
            if (!all_blank(content))
                fail_at("nil with content", start);
            return {};
        }
        // int, i4, i8 and ex:i8 all end here; the value decides the width, not the type name.
        return integer(content, start);
    }

    QVariant integer(const std::string &content, const char *start) const
    {
        const std::string_view digits = trimmed(content);
        bool ok = false;
        const qlonglong number = QByteArray(digits.data(), static_cast<int>(digits.size())).toLongLong(&ok);
        if (!ok)
            fail_at("invalid integer", start);
        // Values that fit an int become int, the rest stay qlonglong: "2147483647" gives an int,
        // "2147483648" a qlonglong, and a number beyond 64 bits already failed in toLongLong.
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return static_cast<int>(number);
        return number;
    }

    QVariant array(int depth, bool empty)
    {
        // "<array/>" lacks the required data element, whereas "<data/>" gives an empty list.
        if (empty)
            fail("array without data");
        skip_misc();
        QVariantList list;
        if (!expect_open("data")) {
            while (true) {
                skip_misc();
                if (at_close())
                    break;
                // Each "<value/>" counts as an empty string, so the list keeps its positions.
                list.append(expect_open("value") ? QVariant(QString()) : value(depth + 1));
            }
            expect_close("data");
        }
        skip_misc();
        expect_close("array");
        return list;
    }

    QVariant structure(int depth, bool empty)
    {
        QVariantMap map;
        // "<struct/>" is an empty map, with no end tag to read.
        if (empty)
            return map;
        while (true) {
            skip_misc();
            if (at_close())
                break;
            if (expect_open("member"))
                fail("empty member");
            skip_misc();
            const bool empty_name = expect_open("name");
            // "<name/>" gives an empty key.
            const QString name = to_qstring(simple_content("name", empty_name));
            skip_misc();
            // A repeated member name replaces the earlier value: the last one wins.
            map.insert(name, expect_open("value") ? QVariant(QString()) : value(depth + 1));
            skip_misc();
            expect_close("member");
        }
        expect_close("struct");
        return map;
    }

    [[noreturn]] void throw_fault(const QVariant &value) const
    {
        const QVariantMap fault = value.toMap();
        // faultCode must have decoded as int, so a number outside int range, which decodes as
        // qlonglong, is refused; a missing faultString becomes an empty string.
        if (value.userType() != QMetaType::QVariantMap
            || fault.value(QStringLiteral("faultCode")).userType() != QMetaType::Int)
            fail("malformed fault");
        throw XmlRpcFault(fault.value(QStringLiteral("faultCode")).toInt(),
                          fault.value(QStringLiteral("faultString")).toString());
    }

    // Start of the body, kept only to report error offsets.
    const char *begin_;
    // The cursor; it only moves forward.
    const char *p_;
    // One past the last byte; no read reaches it.
    const char *end_;
};

}  // namespace

// Throws ProtocolError for malformed XML-RPC and XmlRpcFault for a well-formed fault; otherwise
// returns the decoded parameters.
QVariant decode_response(const QByteArray &body)
{
    return Parser(body).response();
}

}  // namespace xmlrpc
