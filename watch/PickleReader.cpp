/*
 * Reads a pickle byte stream into a PickleValue tree, accepting only plain values: None, booleans,
 * numbers, text, bytes, lists, tuples and dicts. PickleReader::read hands the data to an Impl,
 * whose run loop fetches one opcode at a time and lets step push, pop or combine values on a
 * stack, with MARK positions in marks_ and a memo of stored values, until STOP returns the single
 * remaining value. Every value pushed or placed into a container is checked against the Limits for
 * nesting depth and total count, and a container, once placed into another, is frozen so that no
 * later opcode can change it. Malformed or refused input throws PickleError naming the offset of
 * the opcode at fault.
 */
#include "watch/PickleReader.h"

#include "watch/BigInteger.h"
#include "watch/ValueCodec.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Opcodes that would build something other than a plain value, with why they are refused.
const char *refused_opcode(unsigned char op)
{
    // Used only for the error text: an opcode that step does not handle fails either way, and a
    // name here just says why.
    switch (op) {
    case 'c': return "GLOBAL (a reference to a named class or function)";
    case 0x93: return "STACK_GLOBAL (a reference to a named class or function)";
    case 'R': return "REDUCE (a call of a class or function)";
    case 'b': return "BUILD (setting the state of an object)";
    case 'i': return "INST (construction of an object)";
    case 'o': return "OBJ (construction of an object)";
    case 0x81: return "NEWOBJ (construction of an object)";
    case 0x92: return "NEWOBJ_EX (construction of an object)";
    case 'P': return "PERSID (a persistent object reference)";
    case 'Q': return "BINPERSID (a persistent object reference)";
    case 0x82: return "EXT1 (a registered extension object)";
    case 0x83: return "EXT2 (a registered extension object)";
    case 0x84: return "EXT4 (a registered extension object)";
    case 0x8f: return "EMPTY_SET (a set)";
    case 0x90: return "ADDITEMS (a set)";
    case 0x91: return "FROZENSET (a set)";
    case 0x97: return "NEXT_BUFFER (an out-of-band buffer)";
    case 0x98: return "READONLY_BUFFER (an out-of-band buffer)";
    default: return nullptr;
    }
}

}  // namespace

// Holds the state of one read: a cursor into the caller's bytes, borrowed without copying, the
// value stack, the mark positions and the memo.
class PickleReader::Impl {
public:
    Impl(const QByteArray &data, const PickleReader::Limits &limits)
        : data_(data.constData()), size_(size_t(data.size())), limits_(limits)
    {
    }

    PickleValue run()
    {
        while (true) {
            // op_pos_ keeps where the opcode began, so every failure during its step names that
            // offset.
            op_pos_ = pos_;
            const unsigned char op = byte();
            if (op == '.')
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
        // Compared as a count against what is left rather than as an end position, so a huge
        // announced length cannot overflow pos_ + n.
        if (n > remaining())
            fail(QStringLiteral("data ends before the announced %1 bytes").arg(n));
    }
    unsigned char byte()
    {
        if (pos_ >= size_)
            fail(QStringLiteral("data ends without STOP"));
        return static_cast<unsigned char>(data_[pos_++]);
    }
    quint64 uint_le(int n)
    {
        need(quint64(n));
        // Little-endian: the first byte is the lowest, so bytes 01 02 give 0x0201, which is 513.
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
        pos_ += size_t(n);
        return v;
    }
    QByteArray take(quint64 n)
    {
        need(n);
        QByteArray out(data_ + pos_, int(n));
        pos_ += size_t(n);
        return out;
    }
    // A text argument up to the next newline (which is consumed, not returned).
    QByteArray line()
    {
        const void *nl = std::memchr(data_ + pos_, '\n', remaining());
        if (!nl)
            fail(QStringLiteral("data ends inside a text argument"));
        const size_t len = size_t(static_cast<const char *>(nl) - (data_ + pos_));
        QByteArray out(data_ + pos_, int(len));
        // The newline is skipped as well.
        pos_ += len + 1;
        return out;
    }
    quint64 length_arg(int n)
    {
        const quint64 len = uint_le(n);
        // The announced length is checked against the remaining data here, before take allocates
        // anything.
        need(len);
        return len;
    }

    // ---- stack
    size_t floor() const { return marks_.empty() ? 0 : marks_.back(); }
    void push(PickleValue v)
    {
        check_limits(v);
        stack_.push_back(std::move(v));
    }
    PickleValue pop()
    {
        // Values below the innermost MARK belong to it; reaching into them is refused as
        // underflow, so opcodes outside the mark cannot consume them.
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
    std::vector<PickleValue> pop_mark()
    {
        if (marks_.empty())
            fail(QStringLiteral("no MARK before this opcode"));
        // Everything from the mark's stack position upward is moved out in stack order, and the
        // stack is cut back to that position.
        const size_t at = marks_.back();
        marks_.pop_back();
        std::vector<PickleValue> items(std::make_move_iterator(stack_.begin() + qptrdiff(at)),
                                       std::make_move_iterator(stack_.end()));
        stack_.resize(at);
        return items;
    }

    void check_limits(const PickleValue &v) const
    {
        // Checked on every push, so a value fetched from the memo or duplicated is held to the
        // limits too.
        if (v.depth() > limits_.max_depth)
            fail(QStringLiteral("containers nested deeper than %1").arg(limits_.max_depth));
        if (v.tree_size() > limits_.max_tree_size)
            fail(QStringLiteral("more than %1 values").arg(limits_.max_tree_size));
    }

    // Puts a child into a container. The child can no longer change afterwards.
    void place(PickleValue::Container &parent, const PickleValue &child)
    {
        // Freezing the child lets open_container refuse any later APPEND or SETITEM on it, so the
        // depth and size recorded in the parent stay true.
        if (child.container_)
            child.container_->frozen = true;
        parent.tree_size += child.tree_size();
        // The parent's count grows by the child's whole tree and its depth becomes one more than
        // its deepest child: a child of depth 1 gives the parent at least depth 2.
        parent.depth = std::max(parent.depth, child.depth() + 1);
        if (parent.depth > limits_.max_depth)
            fail(QStringLiteral("containers nested deeper than %1").arg(limits_.max_depth));
        if (parent.tree_size > limits_.max_tree_size)
            fail(QStringLiteral("more than %1 values").arg(limits_.max_tree_size));
    }
    PickleValue::Container &open_container(PickleValue &target, PickleValue::Kind kind, const char *op)
    {
        // The target must be of the opcode's kind and not yet placed into another container.
        if (target.kind() != kind)
            fail(QStringLiteral("%1 on a %2").arg(QLatin1String(op), kind_name(target)));
        if (target.container_->frozen)
            fail(QStringLiteral("%1 changes a container after it was placed into another one").arg(QLatin1String(op)));
        return *target.container_;
    }
    static QString kind_name(const PickleValue &v)
    {
        // Indexed by the kind's number, so the order of these names has to follow
        // PickleValue::Kind.
        static const char *names[] = {"None", "bool", "int", "float", "str", "bytes", "bytearray", "list", "tuple", "dict"};
        return QLatin1String(names[int(v.kind())]);
    }

    PickleValue make_empty(PickleValue::Kind kind)
    {
        PickleValue v;
        v.kind_ = kind;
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
        PickleValue::Container probe;
        for (const PickleValue &item : items)
            place(probe, item);
        PickleValue::Container &c = open_container(target, PickleValue::Kind::List, "APPEND");
        for (PickleValue &item : items) {
            place(c, item);
            c.items.append(std::move(item));
        }
        // The target's own totals are checked again, since they grew with the items.
        check_limits(target);
    }
    void set_items(PickleValue &target, std::vector<PickleValue> kv)
    {
        // Keys and values alternate, so an odd count would leave a key without a value.
        if (kv.size() % 2)
            fail(QStringLiteral("odd number of items for a dictionary"));
        PickleValue::Container probe;
        for (const PickleValue &item : kv)
            place(probe, item);
        PickleValue::Container &c = open_container(target, PickleValue::Kind::Dict, "SETITEM");
        for (size_t i = 0; i < kv.size(); i += 2) {
            const PickleValue &key = kv[i];
            // An unhashable key is refused before anything is placed, as a Python dict would
            // refuse it.
            if (!key.hashable())
                fail(QStringLiteral("unhashable dictionary key of type %1").arg(kind_name(key)));
            place(c, key);
            place(c, kv[i + 1]);
            const int at = c.find(key);
            // A key already present keeps its slot and takes the later value, as Python does for
            // repeated keys.
            if (at >= 0) {
                c.entries[at].second = kv[i + 1];
            } else {
                // index maps the key's hash to the entry's position in entries.
                c.index.emplace(key.key_hash(), int(c.entries.size()));
                c.entries.append({key, kv[i + 1]});
            }
        }
        check_limits(target);
    }

    // ---- memo
    void put(quint64 index)
    {
        // The top value is stored without being popped; values below the innermost MARK do not
        // count.
        if (stack_.size() <= floor())
            fail(QStringLiteral("memo store with an empty stack"));
        // A later store under the same index replaces the earlier value.
        memo_[index] = stack_.back();
    }
    void get(quint64 index)
    {
        const auto it = memo_.find(index);
        if (it == memo_.end())
            fail(QStringLiteral("memo key %1 was never stored").arg(index));
        // Pushed through push, so the limits apply to the fetched value again.
        push(it->second);
    }
    quint64 text_index()
    {
        bool ok = false;
        // A text memo key is a decimal number on its own line; a negative or non-numeric one
        // fails.
        const qlonglong v = line().trimmed().toLongLong(&ok);
        if (!ok || v < 0)
            fail(QStringLiteral("invalid memo key"));
        return quint64(v);
    }

    // ---- values from text arguments
    PickleValue text_int(QByteArray text)
    {
        text = text.trimmed();
        // Parsed by bigint rather than as a 64-bit number, so integers of any length keep all
        // their digits.
        const auto big = bigint::from_decimal(QString::fromLatin1(text));
        if (!big)
            fail(QStringLiteral("invalid integer text"));
        return PickleValue::long_integer(*big);
    }
    PickleValue text_str(const QByteArray &bytes)
    {
        QString text;
        // Every text form, quoted, counted or escaped, ends here and must be valid UTF-8.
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
        // The argument needs the same quote, single or double, at both ends; both are stripped.
        if (arg.size() < 2 || (arg[0] != '\'' && arg[0] != '"') || arg.back() != arg[0])
            fail(QStringLiteral("STRING argument is not quoted"));
        const QByteArray s = arg.mid(1, arg.size() - 2);
        QByteArray out;
        for (int i = 0; i < s.size(); ++i) {
            // A backslash with no character after it cannot start an escape, so it fails.
            if (s[i] != '\\' || i + 1 == s.size()) {
                if (s[i] == '\\')
                    fail(QStringLiteral("STRING argument ends with a backslash"));
                out += s[i];
                continue;
            }
            const char e = s[++i];
            switch (e) {
            // A backslash before a newline continues the line and yields nothing.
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
                // \x takes exactly two hex digits: "\x41" gives the byte 0x41, "\x4" at the end
                // fails.
                if (i + 2 >= s.size() || hex(s[i + 1]) < 0 || hex(s[i + 2]) < 0)
                    fail(QStringLiteral("invalid \\x escape in STRING argument"));
                out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
                i += 2;
                break;
            }
            default:
                // Octal takes up to three digits and keeps the low byte: "\101" is 65, "\777" is
                // 511 and becomes 255.
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
                        v = v * 8 + (s[++i] - '0');
                    out += char(v & 0xff);
                } else {
                    // An unknown escape is kept as written, backslash included.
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
                if (i + 1 + n >= arg.size())
                    fail(QStringLiteral("truncated \\u escape in UNICODE argument"));
                uint cp = 0;
                for (int k = 0; k < n; ++k) {
                    const int h = hex(arg[i + 2 + k]);
                    if (h < 0)
                        fail(QStringLiteral("invalid \\u escape in UNICODE argument"));
                    cp = cp * 16 + uint(h);
                }
                // Code points above 0x10FFFF cannot be encoded, so the escape fails.
                if (cp > 0x10ffff)
                    fail(QStringLiteral("code point beyond Unicode in UNICODE argument"));
                // Code points above 0xFFFF need two UTF-16 units: 0x10000 becomes 0xD800 followed
                // by 0xDC00.
                if (QChar::requiresSurrogates(cp)) {
                    out += QChar(QChar::highSurrogate(cp));
                    out += QChar(QChar::lowSurrogate(cp));
                } else {
                    out += QChar(ushort(cp));
                }
                i += 1 + n;
            } else {
                out += QChar(ushort(static_cast<unsigned char>(c)));
            }
        }
        return PickleValue::str(out);
    }

    PickleValue stop()
    {
        // STOP requires every mark closed and exactly one value left, which is the result.
        if (!marks_.empty())
            fail(QStringLiteral("MARK without matching end"));
        if (stack_.size() != 1)
            fail(stack_.empty() ? QStringLiteral("nothing to return at STOP") : QStringLiteral("values left over at STOP"));
        return std::move(stack_.back());
    }

    void step(unsigned char op)
    {
        using K = PickleValue::Kind;
        switch (op) {
        case 0x80: {
            const unsigned v = byte();
            // Versions 0 to 5 pass; the version does not change how the later opcodes are read.
            if (v > 5)
                fail(QStringLiteral("unsupported protocol version %1").arg(v));
            break;
        }
        case 0x95: (void)length_arg(8); break;  // FRAME: a read-ahead hint, nothing to build
        // Remembers the stack height; a later opcode gathers everything above it.
        case '(': marks_.push_back(stack_.size()); break;
        case '0':
            // As Python does: POP on an empty stack above a mark drops the mark.
            if (!marks_.empty() && stack_.size() == marks_.back())
                marks_.pop_back();
            else
                (void)pop();
            break;
        // Discards everything above the innermost mark together with the mark.
        case '1': (void)pop_mark(); break;
        // Pushes the top value a second time.
        case '2': push(top()); break;

        case 'N': push(PickleValue::none()); break;
        case 0x88: push(PickleValue::boolean(true)); break;
        case 0x89: push(PickleValue::boolean(false)); break;
        case 'I': {
            const QByteArray arg = line();
            // The text forms "00" and "01" stand for False and True; any other text is an integer.
            if (arg == "00" || arg == "01")
                push(PickleValue::boolean(arg == "01"));
            else
                push(text_int(arg));
            break;
        }
        case 'L': {
            QByteArray arg = line();
            // A trailing L of the long text form is dropped before the digits are read.
            if (arg.endsWith('L'))
                arg.chop(1);
            push(text_int(arg));
            break;
        }
        // Four bytes as a signed 32-bit number, so FF FF FF FF gives -1; the one- and two-byte
        // forms below stay unsigned.
        case 'J': push(PickleValue::integer(qint32(quint32(uint_le(4))))); break;
        case 'K': push(PickleValue::integer(qint64(uint_le(1)))); break;
        case 'M': push(PickleValue::integer(qint64(uint_le(2)))); break;
        // The counted bytes go to long_integer as they are, the count checked against the data
        // first.
        case 0x8a: push(PickleValue::long_integer(take(length_arg(1)))); break;
        case 0x8b: {
            const qint32 n = qint32(quint32(uint_le(4)));
            // The four-byte count is read as signed, so a count with the top bit set fails instead
            // of reading as a huge one.
            if (n < 0)
                fail(QStringLiteral("negative LONG4 length"));
            push(PickleValue::long_integer(take(quint64(n))));
            break;
        }
        case 'F': {
            bool ok = false;
            // A float written as decimal text on its own line, such as "1.5".
            const double d = line().trimmed().toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("invalid float text"));
            push(PickleValue::floating(d));
            break;
        }
        case 'G': {
            const quint64 bits = uint_le(8);
            quint64 be = 0;
            // The eight bytes are stored big-endian; reversing the little-endian read gives the
            // double's bit pattern, so 3F F0 00 00 00 00 00 00 yields 1.0.
            for (int i = 0; i < 8; ++i)
                be |= ((bits >> (8 * i)) & 0xff) << (8 * (7 - i));
            double d = 0;
            std::memcpy(&d, &be, sizeof d);
            push(PickleValue::floating(d));
            break;
        }

        // The quoted text is unescaped first, then decoded as UTF-8 like every other text form.
        case 'S': push(text_str(quoted_string(line()))); break;
        case 'T': {
            const qint32 n = qint32(quint32(uint_le(4)));
            if (n < 0)
                fail(QStringLiteral("negative BINSTRING length"));
            push(text_str(take(quint64(n))));
            break;
        }
        case 'U': push(text_str(take(length_arg(1)))); break;
        case 'V': push(raw_unicode(line())); break;
        case 'X': push(text_str(take(length_arg(4)))); break;
        case 0x8c: push(text_str(take(length_arg(1)))); break;
        case 0x8d: push(text_str(take(length_arg(8)))); break;
        // Counted bytes stay bytes; only 0x96 gives a bytearray.
        case 'B': push(PickleValue::bytes(take(length_arg(4)))); break;
        case 'C': push(PickleValue::bytes(take(length_arg(1)))); break;
        case 0x8e: push(PickleValue::bytes(take(length_arg(8)))); break;
        case 0x96: push(PickleValue::bytearray(take(length_arg(8)))); break;

        // An empty container, filled later by append or set_items until it is placed into another
        // one.
        case ']': push(make_empty(K::List)); break;
        case '}': push(make_empty(K::Dict)); break;
        case ')': push(make_empty(K::Tuple)); break;
        case 'l': push(make_sequence(K::List, pop_mark())); break;
        case 't': push(make_sequence(K::Tuple, pop_mark())); break;
        case 0x85:
        case 0x86:
        case 0x87: {
            // 0x85, 0x86 and 0x87 build tuples of 1, 2 and 3 items from the top of the stack
            // without a mark, never reaching below the innermost mark.
            const int n = op - 0x84;
            if (stack_.size() < floor() + size_t(n))
                fail(QStringLiteral("stack underflow"));
            std::vector<PickleValue> items(std::make_move_iterator(stack_.end() - n), std::make_move_iterator(stack_.end()));
            stack_.resize(stack_.size() - size_t(n));
            push(make_sequence(K::Tuple, std::move(items)));
            break;
        }
        case 'd': {
            // The dict is filled before it is pushed, so push checks its final totals.
            PickleValue d = make_empty(K::Dict);
            set_items(d, pop_mark());
            push(std::move(d));
            break;
        }
        case 'a': {
            // The item is popped before top() is taken, so it goes into the value below it.
            PickleValue item = pop();
            std::vector<PickleValue> items;
            items.push_back(std::move(item));
            append(top(), std::move(items));
            break;
        }
        case 'e': {
            // The marked items are taken off first; the list they extend is the value just below
            // the mark.
            std::vector<PickleValue> items = pop_mark();
            append(top(), std::move(items));
            break;
        }
        case 's': {
            // The value is on top, its key just below it.
            PickleValue value = pop();
            PickleValue key = pop();
            std::vector<PickleValue> kv;
            kv.push_back(std::move(key));
            kv.push_back(std::move(value));
            set_items(top(), std::move(kv));
            break;
        }
        case 'u': {
            std::vector<PickleValue> kv = pop_mark();
            set_items(top(), std::move(kv));
            break;
        }

        case 'p': put(text_index()); break;
        case 'q': put(uint_le(1)); break;
        case 'r': put(uint_le(4)); break;
        // Stores under the memo's current number of entries, so after stores under 0 and 1 it uses
        // 2.
        case 0x94: put(memo_.size()); break;
        case 'g': get(text_index()); break;
        case 'h': get(uint_le(1)); break;
        case 'j': get(uint_le(4)); break;

        default:
            // A refused opcode gets its reason; any other unhandled byte is reported as unknown.
            if (const char *why = refused_opcode(op))
                fail(QStringLiteral("%1 is not accepted, only plain values").arg(QLatin1String(why)));
            fail(QStringLiteral("unknown opcode 0x%1").arg(op, 2, 16, QLatin1Char('0')));
        }
    }

    // Points into the QByteArray passed to read, which lives until run returns.
    const char *data_;
    size_t size_;
    size_t pos_ = 0;
    size_t op_pos_ = 0;
    PickleReader::Limits limits_;
    std::vector<PickleValue> stack_;
    std::vector<size_t> marks_;
    std::unordered_map<quint64, PickleValue> memo_;
};

PickleValue PickleReader::read(const QByteArray &data)
{
    // Reads with the default Limits.
    return read(data, Limits{});
}

PickleValue PickleReader::read(const QByteArray &data, const Limits &limits)
{
    // A fresh Impl for each call, so no stack, mark or memo carries over between reads.
    return Impl(data, limits).run();
}
