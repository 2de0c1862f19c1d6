/*
 * Decodes a Python pickle into a PickleValue tree of plain values by running its opcodes on a
 * value stack with marks and a memo, as the format's own machine does. read builds an Impl over
 * the bytes and runs it. Each loop pass records the opcode's offset and reads one opcode byte,
 * then step tries the container, memo, text, number, stack and protocol families in turn and
 * refuses anything else. Pushed and placed values are checked against the depth and size Limits.
 * Every fault throws PickleError naming the offset of the opcode at fault. STOP must leave exactly
 * one value and no open mark.
 */
#include "iodata/PickleReader.h"

#include "connection/BigInteger.h"
#include "iodata/ValueCodec.h"

#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// The opcodes of the format, under the names its reference implementation gives them.
enum class Op : unsigned char {
    // protocol and framing
    PROTO = 0x80,
    FRAME = 0x95,
    STOP = '.',
    // stack and marks
    MARK = '(',
    POP = '0',
    POP_MARK = '1',
    DUP = '2',
    // constants and numbers
    NONE = 'N',
    NEWTRUE = 0x88,
    NEWFALSE = 0x89,
    INT = 'I',
    LONG = 'L',
    BININT = 'J',
    BININT1 = 'K',
    BININT2 = 'M',
    LONG1 = 0x8a,
    LONG4 = 0x8b,
    FLOAT = 'F',
    BINFLOAT = 'G',
    // strings and bytes
    STRING = 'S',
    BINSTRING = 'T',
    SHORT_BINSTRING = 'U',
    UNICODE = 'V',
    BINUNICODE = 'X',
    SHORT_BINUNICODE = 0x8c,
    BINUNICODE8 = 0x8d,
    BINBYTES = 'B',
    SHORT_BINBYTES = 'C',
    BINBYTES8 = 0x8e,
    BYTEARRAY8 = 0x96,
    // containers
    EMPTY_LIST = ']',
    EMPTY_DICT = '}',
    EMPTY_TUPLE = ')',
    LIST = 'l',
    TUPLE = 't',
    TUPLE1 = 0x85,
    TUPLE2 = 0x86,
    TUPLE3 = 0x87,
    DICT = 'd',
    APPEND = 'a',
    APPENDS = 'e',
    SETITEM = 's',
    SETITEMS = 'u',
    // memo
    PUT = 'p',
    BINPUT = 'q',
    LONG_BINPUT = 'r',
    MEMOIZE = 0x94,
    GET = 'g',
    BINGET = 'h',
    LONG_BINGET = 'j',
    // refused: they build something other than a plain value
    GLOBAL = 'c',
    STACK_GLOBAL = 0x93,
    REDUCE = 'R',
    BUILD = 'b',
    INST = 'i',
    OBJ = 'o',
    NEWOBJ = 0x81,
    NEWOBJ_EX = 0x92,
    PERSID = 'P',
    BINPERSID = 'Q',
    EXT1 = 0x82,
    EXT2 = 0x83,
    EXT4 = 0x84,
    EMPTY_SET = 0x8f,
    ADDITEMS = 0x90,
    FROZENSET = 0x91,
    NEXT_BUFFER = 0x97,
    READONLY_BUFFER = 0x98,
};

// Opcodes that would build something other than a plain value, with why they are refused.
const char *refused_opcode(Op op)
{
    // Any opcode not listed gives nullptr, which refuse then reports as an unknown opcode.
    switch (op) {
    case Op::GLOBAL: return "GLOBAL (a reference to a named class or function)";
    case Op::STACK_GLOBAL: return "STACK_GLOBAL (a reference to a named class or function)";
    case Op::REDUCE: return "REDUCE (a call of a class or function)";
    case Op::BUILD: return "BUILD (setting the state of an object)";
    case Op::INST: return "INST (construction of an object)";
    case Op::OBJ: return "OBJ (construction of an object)";
    case Op::NEWOBJ: return "NEWOBJ (construction of an object)";
    case Op::NEWOBJ_EX: return "NEWOBJ_EX (construction of an object)";
    case Op::PERSID: return "PERSID (a persistent object reference)";
    case Op::BINPERSID: return "BINPERSID (a persistent object reference)";
    case Op::EXT1: return "EXT1 (a registered extension object)";
    case Op::EXT2: return "EXT2 (a registered extension object)";
    case Op::EXT4: return "EXT4 (a registered extension object)";
    case Op::EMPTY_SET: return "EMPTY_SET (a set)";
    case Op::ADDITEMS: return "ADDITEMS (a set)";
    case Op::FROZENSET: return "FROZENSET (a set)";
    case Op::NEXT_BUFFER: return "NEXT_BUFFER (an out-of-band buffer)";
    case Op::READONLY_BUFFER: return "READONLY_BUFFER (an out-of-band buffer)";
    default: return nullptr;
    }
}

}  // namespace

// data_ points into the caller's bytes without a copy, so an Impl must not outlive them; read
// creates and runs it within one expression.
class PickleReader::Impl {
public:
    Impl(const QByteArray &data, const PickleReader::Limits &limits)
        : data_(data.constData()), size_(size_t(data.size())), limits_(limits)
    {
    }

    PickleValue run()
    {
        // The loop ends only by returning at STOP or by an exception from fail.
        while (true) {
            // The offset is taken before the opcode byte is read, so every error names the opcode
            // and not one of its argument bytes.
            op_pos_ = pos_;
            const auto op = Op(byte());
            if (op == Op::STOP)
                return stop();
            step(op);
        }
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw PickleError(QStringLiteral("Invalid pickle at offset %1: %2").arg(op_pos_).arg(what));
    }

    // ---- input
    size_t remaining() const { return size_ - pos_; }
    void need(quint64 n) const
    {
        // Comparing with remaining rather than computing pos_ + n keeps an announced length near
        // 2^64 from wrapping around.
        if (n > remaining())
            fail(QStringLiteral("data ends before the announced %1 bytes").arg(n));
    }
    unsigned char byte()
    {
        // Input that runs out before STOP is an error, never a partial result.
        if (pos_ >= size_)
            fail(QStringLiteral("data ends without STOP"));
        return static_cast<unsigned char>(data_[pos_++]);
    }
    quint64 uint_le(int n)
    {
        // n is 1, 2, 4 or 8 at every call; the bytes are little-endian, so 0x34 0x12 gives 0x1234.
        need(quint64(n));
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
        pos_ += size_t(n);
        return v;
    }
    QByteArray take(quint64 n)
    {
        need(n);
        // need has bounded n by a QByteArray size, so the int conversion cannot overflow.
        QByteArray out(data_ + pos_, int(n));
        pos_ += size_t(n);
        return out;
    }
    // A text argument up to the next newline (which is consumed, not returned).
    QByteArray line()
    {
        // The search covers only the unread bytes; at the end of the data remaining is 0 and the
        // argument counts as unterminated.
        const void *nl = std::memchr(data_ + pos_, '\n', remaining());
        if (!nl)
            fail(QStringLiteral("data ends inside a text argument"));
        const size_t len = size_t(static_cast<const char *>(nl) - (data_ + pos_));
        QByteArray out(data_ + pos_, int(len));
        // The extra 1 steps over the newline itself.
        pos_ += len + 1;
        return out;
    }
    quint64 length_arg(int n)
    {
        const quint64 len = uint_le(n);
        // The payload is checked to be present before any caller allocates or copies it.
        need(len);
        return len;
    }
    // A length that the format stores as a signed number.
    quint64 signed_length(int n, const char *op)
    {
        // For example bytes ff ff ff ff read as -1 and are refused, where length_arg would take
        // 4294967295.
        const qint32 len = qint32(quint32(uint_le(n)));
        if (len < 0)
            fail(QStringLiteral("negative %1 length").arg(QLatin1String(op)));
        return quint64(len);
    }

    // ---- stack
    size_t floor() const { return marks_.empty() ? 0 : marks_.back(); }
    void push(PickleValue v)
    {
        // Every pushed value is checked, so a memo or DUP copy of a large tree is counted again on
        // the stack.
        check_limits(v);
        stack_.push_back(std::move(v));
    }
    PickleValue pop()
    {
        if (stack_.size() <= floor())
            fail(QStringLiteral("stack underflow"));
        PickleValue v = std::move(stack_.back());
        stack_.pop_back();
        return v;
    }
    PickleValue &top()
    {
        if (stack_.size() <= floor())
            fail(QStringLiteral("stack underflow"));
        return stack_.back();
    }
    // The top n values above the current mark, in stack order.
    std::vector<PickleValue> pop_n(size_t n)
    {
        // The n values must all lie above the current mark.
        if (stack_.size() < floor() + n)
            fail(QStringLiteral("stack underflow"));
        std::vector<PickleValue> items(std::make_move_iterator(stack_.end() - qptrdiff(n)),
                                       std::make_move_iterator(stack_.end()));
        stack_.resize(stack_.size() - n);
        return items;
    }
    std::vector<PickleValue> pop_mark()
    {
        if (marks_.empty())
            fail(QStringLiteral("no MARK before this opcode"));
        // Every value above the mark is returned in stack order and the mark is removed; with
        // nothing above it the result is empty.
        const size_t at = marks_.back();
        marks_.pop_back();
        std::vector<PickleValue> items(std::make_move_iterator(stack_.begin() + qptrdiff(at)),
                                       std::make_move_iterator(stack_.end()));
        stack_.resize(at);
        return items;
    }

    void check_limits(const PickleValue &v) const
    {
        if (v.depth() > limits_.max_depth)
            fail(QStringLiteral("containers nested deeper than %1").arg(limits_.max_depth));
        if (v.tree_size() > limits_.max_tree_size)
            fail(QStringLiteral("more than %1 values").arg(limits_.max_tree_size));
    }

    // Puts a child into a container. The child can no longer change afterwards.
    void place(PickleValue::Container &parent, const PickleValue &child)
    {
        // The parent's depth and tree_size are computed once, here; freezing makes open_container
        // refuse later changes to the child, through the memo or DUP, that would make those
        // figures wrong.
        if (child.container_)
            child.container_->frozen = true;
        parent.tree_size += child.tree_size();
        // The parent becomes at least one level deeper than its deepest child.
        parent.depth = std::max(parent.depth, child.depth() + 1);
        if (parent.depth > limits_.max_depth)
            fail(QStringLiteral("containers nested deeper than %1").arg(limits_.max_depth));
        if (parent.tree_size > limits_.max_tree_size)
            fail(QStringLiteral("more than %1 values").arg(limits_.max_tree_size));
    }
    PickleValue::Container &open_container(PickleValue &target, PickleValue::Kind kind, const char *op)
    {
        // For example an APPEND whose target is a dict fails with "APPEND on a dict".
        if (target.kind() != kind)
            fail(QStringLiteral("%1 on a %2").arg(QLatin1String(op), kind_name(target)));
        if (target.container_->frozen)
            fail(QStringLiteral("%1 changes a container after it was placed into another one").arg(QLatin1String(op)));
        return *target.container_;
    }
    static QString kind_name(const PickleValue &v)
    {
        static const char *names[] = {"None", "bool", "int", "float", "str", "bytes", "bytearray", "list", "tuple", "dict"};
        return QLatin1String(names[int(v.kind())]);
    }

    PickleValue make_empty(PickleValue::Kind kind)
    {
        PickleValue v;
        v.kind_ = kind;
        // Each new container gets its own Container; the items are filled in by the caller.
        v.container_ = std::make_shared<PickleValue::Container>();
        return v;
    }
    PickleValue make_sequence(PickleValue::Kind kind, std::vector<PickleValue> items)
    {
        PickleValue v = make_empty(kind);
        v.container_->items.reserve(int(items.size()));
        for (PickleValue &item : items) {
            place(*v.container_, item);
            v.container_->items.append(std::move(item));
        }
        return v;
    }
    void append(PickleValue &target, std::vector<PickleValue> items)
    {
        // The items are frozen first: a list appended to itself is then refused.
        for (const PickleValue &item : items)
            if (item.container_)
                item.container_->frozen = true;
        // Opening the target after the freezing loop is what makes a list that is among its own
        // items a frozen target.
        PickleValue::Container &c = open_container(target, PickleValue::Kind::List, "APPEND");
        c.items.reserve(c.items.size() + int(items.size()));
        for (PickleValue &item : items) {
            place(c, item);
            c.items.append(std::move(item));
        }
        // The target is checked again as a whole because appending may have pushed it over a
        // limit.
        check_limits(target);
    }
    void set_items(PickleValue &target, std::vector<PickleValue> kv)
    {
        if (kv.size() % 2)
            fail(QStringLiteral("odd number of items for a dictionary"));
        // The throwaway container freezes every key and value before the target is opened, so a
        // dict set into itself is refused. It also checks that the new items alone stay within the
        // limits.
        PickleValue::Container probe;
        for (const PickleValue &item : kv)
            place(probe, item);
        PickleValue::Container &c = open_container(target, PickleValue::Kind::Dict, "SETITEM");
        for (size_t i = 0; i < kv.size(); i += 2) {
            const PickleValue &key = kv[i];
            // For example a list used as a key is refused.
            if (!key.hashable())
                fail(QStringLiteral("unhashable dictionary key of type %1").arg(kind_name(key)));
            place(c, key);
            place(c, kv[i + 1]);
            const int at = c.find(key);
            // A key already present keeps its position and takes the new value, so entries stay in
            // the order keys were first set.
            if (at >= 0) {
                c.entries[at].second = kv[i + 1];
            } else {
                c.index.emplace(key.key_hash(), int(c.entries.size()));
                c.entries.append({key, kv[i + 1]});
            }
        }
        check_limits(target);
    }

    // ---- memo
    // Writers number their memo from 0 on, so it is kept in a vector; a key far beyond the
    // numbers used so far (possible in a hand-made pickle) goes into a map instead.
    void put(quint64 index)
    {
        // The stored value is the top of the stack, which stays where it is.
        if (stack_.size() <= floor())
            fail(QStringLiteral("memo store with an empty stack"));
        constexpr quint64 DENSE_STEP = 1024;
        // With a vector of size 3, key 5 grows it to 6 slots, while key 5000 goes into the map.
        if (index < memo_.size() + DENSE_STEP) {
            if (index >= memo_.size())
                memo_.resize(size_t(index) + 1);
            // A key stored in the map earlier is moved out of it once the vector reaches it, so it
            // is counted only once.
            if (!sparse_memo_.empty() && sparse_memo_.erase(index))
                --memo_keys_;  // the key moves to the vector, which has grown up to it
            // memo_keys_ counts distinct keys; storing again under a used key replaces the value
            // without counting it.
            memo_keys_ += memo_[size_t(index)] ? 0 : 1;
            memo_[size_t(index)] = stack_.back();
        } else {
            memo_keys_ += sparse_memo_.count(index) ? 0 : 1;
            sparse_memo_[index] = stack_.back();
        }
    }
    void get(quint64 index)
    {
        // The vector is searched first, then the map; an empty slot in the vector is not a stored
        // key.
        if (index < memo_.size() && memo_[size_t(index)]) {
            push(*memo_[size_t(index)]);
            return;
        }
        const auto it = sparse_memo_.find(index);
        if (it == sparse_memo_.end())
            fail(QStringLiteral("memo key %1 was never stored").arg(index));
        push(it->second);
    }
    quint64 text_index()
    {
        bool ok = false;
        const qlonglong v = line().trimmed().toLongLong(&ok);
        // Text memo keys must be non-negative decimal integers.
        if (!ok || v < 0)
            fail(QStringLiteral("invalid memo key"));
        return quint64(v);
    }

    // ---- values from text arguments
    PickleValue text_int(QByteArray text)
    {
        text = text.trimmed();
        // Text integers go through the big-integer parser, so protocol 0 values of any size are
        // read whole.
        const auto big = bigint::from_decimal(QString::fromLatin1(text));
        if (!big)
            fail(QStringLiteral("invalid integer text"));
        return PickleValue::long_integer(*big);
    }
    // Protocol 0 writes booleans as the integers 01 and 00.
    PickleValue text_int_or_bool(const QByteArray &arg)
    {
        // Only the exact arguments "00" and "01" are booleans; "0" and "1" stay integers.
        if (arg == "00" || arg == "01")
            return PickleValue::boolean(arg == "01");
        return text_int(arg);
    }
    PickleValue text_float(const QByteArray &arg)
    {
        bool ok = false;
        const double d = arg.trimmed().toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("invalid float text"));
        return PickleValue::floating(d);
    }
    // An IEEE double stored big-endian.
    static PickleValue binary_float(quint64 little_endian_bits)
    {
        quint64 bits = 0;
        // uint_le read the eight bytes as little-endian, so reversing them gives the big-endian
        // bit pattern; bytes 3f f0 00 00 00 00 00 00 give 1.0.
        for (int i = 0; i < 8; ++i)
            bits |= ((little_endian_bits >> (8 * i)) & 0xff) << (8 * (7 - i));
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return PickleValue::floating(d);
    }
    // Text taken straight from the input: names and descriptions are plain ASCII nearly always,
    // which needs no UTF-8 decoding and no copy of the bytes on the way.
    PickleValue text_at(quint64 n)
    {
        need(n);
        const char *p = data_ + pos_;
        bool ascii = true;
        // The scan stops at the first byte of 0x80 or above; such text is copied and must then be
        // valid UTF-8.
        for (quint64 i = 0; i < n && ascii; ++i)
            ascii = static_cast<unsigned char>(p[i]) < 0x80;
        if (!ascii)
            return text_str(take(n));
        pos_ += size_t(n);
        // For bytes below 0x80, Latin-1 and UTF-8 decoding agree.
        return PickleValue::str(QString::fromLatin1(p, int(n)));
    }
    PickleValue text_str(const QByteArray &bytes)
    {
        QString text;
        if (!ValueCodec::decode_utf8(bytes, text))
            fail(QStringLiteral("text that is not valid UTF-8"));
        return PickleValue::str(text);
    }
    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // Python 2 string literal with its backslash escapes.
    QByteArray quoted_string(const QByteArray &arg)
    {
        // The argument must start and end with the same quote character, as in 'abc' or "abc".
        if (arg.size() < 2 || (arg[0] != '\'' && arg[0] != '"') || arg.back() != arg[0])
            fail(QStringLiteral("STRING argument is not quoted"));
        const QByteArray s = arg.mid(1, arg.size() - 2);
        QByteArray out;
        for (int i = 0; i < s.size(); ++i) {
            // Ordinary characters are copied as they are; a backslash as the last character has
            // nothing to escape and fails.
            if (s[i] != '\\' || i + 1 == s.size()) {
                if (s[i] == '\\')
                    fail(QStringLiteral("STRING argument ends with a backslash"));
                out += s[i];
                continue;
            }
            const char e = s[++i];
            switch (e) {
            // A backslash before a newline adds nothing.
            case '\n': break;
            case '\\': out += '\\'; break;
            case '\'': out += '\''; break;
            case '"': out += '"'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                // Exactly two hex digits must follow, so \x4 at the end of the argument fails.
                if (i + 2 >= s.size() || hex(s[i + 1]) < 0 || hex(s[i + 2]) < 0)
                    fail(QStringLiteral("invalid \\x escape in STRING argument"));
                out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
                i += 2;
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    // Up to three octal digits are taken, and the value is cut to a byte: \101
                    // gives 65 and \777 gives 255.
                    for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
                        v = v * 8 + (s[++i] - '0');
                    out += char(v & 0xff);
                } else {
                    // An unknown escape keeps its backslash, as Python 2 does.
                    out += '\\';
                    out += e;
                }
            }
        }
        return out;
    }
    // Latin-1 text with \uXXXX and \UXXXXXXXX escapes.
    PickleValue raw_unicode(const QByteArray &arg)
    {
        QString out;
        for (int i = 0; i < arg.size(); ++i) {
            const char c = arg[i];
            if (c == '\\' && i + 1 < arg.size() && (arg[i + 1] == 'u' || arg[i + 1] == 'U')) {
                const int n = arg[i + 1] == 'u' ? 4 : 8;
                // The escape needs n hex digits after the letter, which end at index i + 1 + n.
                if (i + 1 + n >= arg.size())
                    fail(QStringLiteral("truncated \\u escape in UNICODE argument"));
                uint cp = 0;
                for (int k = 0; k < n; ++k) {
                    const int h = hex(arg[i + 2 + k]);
                    if (h < 0)
                        fail(QStringLiteral("invalid \\u escape in UNICODE argument"));
                    cp = cp * 16 + uint(h);
                }
                if (cp > 0x10ffff)
                    fail(QStringLiteral("code point beyond Unicode in UNICODE argument"));
                // Code points above U+FFFF become a surrogate pair, so \U0001F600 adds two QChars.
                if (QChar::requiresSurrogates(cp)) {
                    out += QChar(QChar::highSurrogate(cp));
                    out += QChar(QChar::lowSurrogate(cp));
                } else {
                    out += QChar(ushort(cp));
                }
                i += 1 + n;
            } else {
                // Every other byte is taken as its Latin-1 character.
                out += QChar(ushort(static_cast<unsigned char>(c)));
            }
        }
        return PickleValue::str(out);
    }

    PickleValue stop()
    {
        if (!marks_.empty())
            fail(QStringLiteral("MARK without matching end"));
        // Exactly one value must remain; anything else fails with a message that tells an empty
        // stack apart from leftover values.
        if (stack_.size() != 1)
            fail(stack_.empty() ? QStringLiteral("nothing to return at STOP") : QStringLiteral("values left over at STOP"));
        // The result is moved out because the Impl is discarded right after.
        return std::move(stack_.back());
    }

    // One opcode, handled by the first family that knows it.
    void step(Op op)
    {
        // Each family returns false for opcodes it does not handle, and the first one that returns
        // true ends the search.
        if (!(container_op(op) || memo_op(op) || text_op(op) || number_op(op) || stack_op(op) || protocol_op(op)))
            refuse(op);
    }

    [[noreturn]] void refuse(Op op) const
    {
        if (const char *why = refused_opcode(op))
            fail(QStringLiteral("%1 is not accepted, only plain values").arg(QLatin1String(why)));
        // The unknown byte is shown as two hex digits, for example 0x07.
        fail(QStringLiteral("unknown opcode 0x%1").arg(unsigned(op), 2, 16, QLatin1Char('0')));
    }

    bool protocol_op(Op op)
    {
        switch (op) {
        case Op::PROTO: {
            const unsigned v = byte();
            // Protocol versions 0 to 5 are accepted; the version changes nothing else in decoding.
            if (v > 5)
                fail(QStringLiteral("unsupported protocol version %1").arg(v));
            return true;
        }
        // The frame length only has to lie within the data; frame boundaries are not enforced.
        case Op::FRAME: (void)length_arg(8); return true;  // a read-ahead hint, nothing to build
        default: return false;
        }
    }

    bool stack_op(Op op)
    {
        switch (op) {
        // A mark records the stack size at that moment, which becomes the new floor.
        case Op::MARK: marks_.push_back(stack_.size()); return true;
        case Op::POP:
            // As Python does: POP on an empty stack above a mark drops the mark.
            if (!marks_.empty() && stack_.size() == marks_.back())
                marks_.pop_back();
            else
                (void)pop();
            return true;
        case Op::POP_MARK: (void)pop_mark(); return true;
        // The copy comes from top, so DUP with nothing above the mark fails.
        case Op::DUP: push(top()); return true;
        default: return false;
        }
    }

    bool number_op(Op op)
    {
        switch (op) {
        case Op::NONE: push(PickleValue::none()); return true;
        case Op::NEWTRUE: push(PickleValue::boolean(true)); return true;
        case Op::NEWFALSE: push(PickleValue::boolean(false)); return true;
        // INT may also carry a boolean.
        case Op::INT: push(text_int_or_bool(line())); return true;
        case Op::LONG: {
            QByteArray arg = line();
            // The trailing L of a Python 2 long is dropped before parsing.
            if (arg.endsWith('L'))
                arg.chop(1);
            push(text_int(arg));
            return true;
        }
        // BININT is a signed 4-byte value, so ff ff ff ff gives -1; BININT1 and BININT2 are
        // unsigned.
        case Op::BININT: push(PickleValue::integer(qint32(quint32(uint_le(4))))); return true;
        case Op::BININT1: push(PickleValue::integer(qint64(uint_le(1)))); return true;
        case Op::BININT2: push(PickleValue::integer(qint64(uint_le(2)))); return true;
        // LONG1 and LONG4 pass their raw little-endian two's-complement bytes to long_integer.
        case Op::LONG1: push(PickleValue::long_integer(take(length_arg(1)))); return true;
        case Op::LONG4: push(PickleValue::long_integer(take(signed_length(4, "LONG4")))); return true;
        case Op::FLOAT: push(text_float(line())); return true;
        case Op::BINFLOAT: push(binary_float(uint_le(8))); return true;
        default: return false;
        }
    }

    bool text_op(Op op)
    {
        switch (op) {
        // STRING, BINSTRING and SHORT_BINSTRING all become text, not bytes, and must decode as
        // UTF-8.
        case Op::STRING: push(text_str(quoted_string(line()))); return true;
        case Op::BINSTRING: push(text_at(signed_length(4, "BINSTRING"))); return true;
        case Op::SHORT_BINSTRING: push(text_at(length_arg(1))); return true;
        case Op::UNICODE: push(raw_unicode(line())); return true;
        case Op::BINUNICODE: push(text_at(length_arg(4))); return true;
        case Op::SHORT_BINUNICODE: push(text_at(length_arg(1))); return true;
        case Op::BINUNICODE8: push(text_at(length_arg(8))); return true;
        // The bytes opcodes keep their payload as bytes without decoding it.
        case Op::BINBYTES: push(PickleValue::bytes(take(length_arg(4)))); return true;
        case Op::SHORT_BINBYTES: push(PickleValue::bytes(take(length_arg(1)))); return true;
        case Op::BINBYTES8: push(PickleValue::bytes(take(length_arg(8)))); return true;
        case Op::BYTEARRAY8: push(PickleValue::bytearray(take(length_arg(8)))); return true;
        default: return false;
        }
    }

    bool container_op(Op op)
    {
        using K = PickleValue::Kind;
        switch (op) {
        case Op::EMPTY_LIST: push(make_empty(K::List)); return true;
        case Op::EMPTY_DICT: push(make_empty(K::Dict)); return true;
        case Op::EMPTY_TUPLE: push(make_empty(K::Tuple)); return true;
        case Op::LIST: push(make_sequence(K::List, pop_mark())); return true;
        case Op::TUPLE: push(make_sequence(K::Tuple, pop_mark())); return true;
        case Op::TUPLE1: push(make_sequence(K::Tuple, pop_n(1))); return true;
        case Op::TUPLE2: push(make_sequence(K::Tuple, pop_n(2))); return true;
        case Op::TUPLE3: push(make_sequence(K::Tuple, pop_n(3))); return true;
        case Op::DICT: {
            // The dict is filled from the marked items before it is pushed, so the limits of push
            // apply to the finished dict.
            PickleValue d = make_empty(K::Dict);
            set_items(d, pop_mark());
            push(std::move(d));
            return true;
        }
        case Op::APPEND: {
            // The value is popped first, so the list it goes into is the new top of the stack.
            std::vector<PickleValue> items = pop_n(1);
            append(top(), std::move(items));
            return true;
        }
        case Op::APPENDS: {
            std::vector<PickleValue> items = pop_mark();
            append(top(), std::move(items));
            return true;
        }
        case Op::SETITEM: {
            // The key lies below its value; set_items takes them in that order.
            std::vector<PickleValue> kv = pop_n(2);
            set_items(top(), std::move(kv));
            return true;
        }
        case Op::SETITEMS: {
            // SETITEMS takes every pair above the mark; set_items refuses an odd count.
            std::vector<PickleValue> kv = pop_mark();
            set_items(top(), std::move(kv));
            return true;
        }
        default: return false;
        }
    }

    bool memo_op(Op op)
    {
        switch (op) {
        case Op::PUT: put(text_index()); return true;
        case Op::BINPUT: put(uint_le(1)); return true;
        case Op::LONG_BINPUT: put(uint_le(4)); return true;
        case Op::MEMOIZE: put(memo_keys_); return true;  // as Python: the number of keys stored
        case Op::GET: get(text_index()); return true;
        case Op::BINGET: get(uint_le(1)); return true;
        case Op::LONG_BINGET: get(uint_le(4)); return true;
        default: return false;
        }
    }

    const char *data_;
    size_t size_;
    size_t pos_ = 0;
    size_t op_pos_ = 0;
    PickleReader::Limits limits_;
    std::vector<PickleValue> stack_;
    std::vector<size_t> marks_;
    // Empty slots are keys never stored below the highest one in use.
    std::vector<std::optional<PickleValue>> memo_;
    std::unordered_map<quint64, PickleValue> sparse_memo_;
    // Counts the distinct keys in both the vector and the map; MEMOIZE stores under this number.
    quint64 memo_keys_ = 0;
};

PickleValue PickleReader::read(const QByteArray &data)
{
    // Without explicit limits the defaults of Limits apply.
    return read(data, Limits{});
}

PickleValue PickleReader::read(const QByteArray &data, const Limits &limits)
{
    return Impl(data, limits).run();
}
