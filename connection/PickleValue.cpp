/*
 * Implements the value type. Factory functions fill one scalar field or build a shared Container.
 * Containers record their tree size and depth as children are added, so depth() and tree_size()
 * answer without walking the tree. Dictionaries keep their entries in insertion order beside a
 * multimap from key_hash to position. key_hash and operator== follow Python's rules together, so
 * True, 1 and 1.0 land on the same entry. repr renders each kind as Python prints it, with helpers
 * for quoting text and bytes and for finding the shortest float digits.
 */
#include "connection/PickleValue.h"

#include "connection/BigInteger.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// items() and entries() return these by reference for kinds without that container, so callers
// always get a valid empty vector.
const PickleValue::Items EMPTY_ITEMS;
const PickleValue::Entries EMPTY_ENTRIES;

// Folds one hash value into a running seed. It is used for integers and for combining tuple items
// in order, so (1, 2) and (2, 1) usually hash differently.
size_t mix(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Uses single quotes unless the text holds a single quote and no double quote, so it's becomes
// "it's". Backslashes and the chosen quote are escaped, newline, carriage return and tab get short
// escapes, and other C0, DEL and C1 characters become \xNN.
QString repr_text(const QString &s)
{
    const QChar quote = s.contains(QLatin1Char('\'')) && !s.contains(QLatin1Char('"')) ? QLatin1Char('"') : QLatin1Char('\'');
    QString out = quote;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (c == quote || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + QString(c);
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + quote;
}

// Follows the same quote choice as repr_text, behind a b prefix. Every byte outside printable
// ASCII becomes \xNN, so a byte 0xff prints as \xff.
QString repr_bytes(const QByteArray &b)
{
    const char quote = b.contains('\'') && !b.contains('"') ? '"' : '\'';
    QString out = QStringLiteral("b") + QLatin1Char(quote);
    for (char ch : b) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == quote || ch == '\\')
            out += QStringLiteral("\\") + QLatin1Char(ch);
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u >= 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    return out + QLatin1Char(quote);
}

// Python's repr of a float: the shortest digits that read back exactly, in fixed notation for
// exponents from -4 to 15 and scientific notation outside.
QString repr_float(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buf[64];
    // to_chars without a precision gives the shortest digits that read back exactly. Scientific
    // form splits them into mantissa and exponent, so 123.5 gives 1.235e+02.
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const size_t e = sci.find('e');
    std::string mant = sci.substr(0, e);
    const int exp = std::stoi(sci.substr(e + 1));
    const bool neg = !mant.empty() && mant[0] == '-';
    if (neg)
        mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.')
            digits += c;
    std::string out;
    // Traces of the fixed form: digits 1235 with exp 2 split after three digits into 123.5. Digits
    // 1 with exp 2 are padded to 100.0. 0.001 arrives with exp -3 and gets two zeros after the
    // point.
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            out = "0." + std::string(size_t(-exp - 1), '0') + digits;
        } else if (size_t(exp) + 1 >= digits.size()) {
            out = digits + std::string(size_t(exp) + 1 - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, size_t(exp) + 1) + "." + digits.substr(size_t(exp) + 1);
        }
    } else {
        // The exponent gets a sign and at least two digits, so 1e16 becomes 1e+16 and 1.5e-7
        // becomes 1.5e-07.
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char e_buf[16];
        std::snprintf(e_buf, sizeof e_buf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += e_buf;
    }
    return QString::fromStdString((neg ? "-" : "") + out);
}

// A number key as an integer when Python would treat it as one (bool, int, integral float).
bool numeric_int(const PickleValue &v, qint64 &out)
{
    switch (v.kind()) {
    case PickleValue::Kind::Bool:
        out = v.to_bool() ? 1 : 0;
        return true;
    case PickleValue::Kind::Int:
        // An Int held as bytes lies beyond 64 bits and is left to the kind-specific comparison.
        if (!v.fits_int64())
            return false;
        out = v.to_int64();
        return true;
    case PickleValue::Kind::Float: {
        const double d = v.to_double();
        // The ±9.2e18 bounds keep the cast inside qint64's range. 2.0 yields 2, while 2.5, NaN and
        // the infinities yield false.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18) {
            out = static_cast<qint64>(d);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

}  // namespace

PickleValue PickleValue::boolean(bool value)
{
    PickleValue v;
    v.kind_ = Kind::Bool;
    v.bool_ = value;
    return v;
}

PickleValue PickleValue::integer(qint64 value)
{
    PickleValue v;
    v.kind_ = Kind::Int;
    v.int_ = value;
    return v;
}

// A value that fits in eight bytes after bigint::minimal is stored in int_. blob_ is therefore
// non-empty only for Ints beyond 64 bits, which fits_int64 relies on.
PickleValue PickleValue::long_integer(const QByteArray &twos_complement_le)
{
    const QByteArray m = bigint::minimal(twos_complement_le);
    if (m.size() <= 8) {
        qint64 value = 0;
        // Sign extension starts from all ones for a negative value and overwrites the low bytes,
        // so the single byte 0xfe becomes 0xff…fe, that is -2.
        quint64 u = bigint::is_negative(m) ? ~quint64(0) : 0;
        for (int i = 0; i < m.size(); ++i) {
            u &= ~(quint64(0xff) << (8 * i));
            u |= quint64(static_cast<unsigned char>(m[i])) << (8 * i);
        }
        std::memcpy(&value, &u, sizeof value);
        return integer(value);
    }
    PickleValue v;
    v.kind_ = Kind::Int;
    v.blob_ = m;
    return v;
}

PickleValue PickleValue::floating(double value)
{
    PickleValue v;
    v.kind_ = Kind::Float;
    v.float_ = value;
    return v;
}

PickleValue PickleValue::str(const QString &value)
{
    PickleValue v;
    v.kind_ = Kind::Str;
    v.str_ = value;
    return v;
}

PickleValue PickleValue::bytes(const QByteArray &value)
{
    PickleValue v;
    v.kind_ = Kind::Bytes;
    v.blob_ = value;
    return v;
}

PickleValue PickleValue::bytearray(const QByteArray &value)
{
    PickleValue v;
    v.kind_ = Kind::ByteArray;
    v.blob_ = value;
    return v;
}

// A Container starts at size 1 and depth 1, and each child adds its own size and may raise the
// depth. For [1, [2]] the inner list has size 2 and depth 1, and the outer list has size 4 and
// depth 2.
void PickleValue::add_child(Container &c, const PickleValue &child)
{
    c.tree_size += child.tree_size();
    c.depth = std::max(c.depth, child.depth() + 1);
}

PickleValue PickleValue::list(Items items)
{
    PickleValue v;
    v.kind_ = Kind::List;
    v.container_ = std::make_shared<Container>();
    // Sizes are taken before the move that follows empties items.
    for (const PickleValue &item : items)
        add_child(*v.container_, item);
    v.container_->items = std::move(items);
    return v;
}

PickleValue PickleValue::tuple(Items items)
{
    PickleValue v = list(std::move(items));
    v.kind_ = Kind::Tuple;
    return v;
}

PickleValue PickleValue::dict(const Entries &entries)
{
    PickleValue v;
    v.kind_ = Kind::Dict;
    v.container_ = std::make_shared<Container>();
    Container &c = *v.container_;
    for (const auto &[key, value] : entries) {
        // Because key_hash and operator== treat True, 1 and 1.0 alike, the entries True: 'a' then
        // 1: 'b' give one entry: key True with value 'b'.
        const int at = c.find(key);
        if (at >= 0) {
            c.entries[at].second = value;
        } else {
            // The index maps a hash to a position in entries, so the position is recorded just
            // before the entry is appended at that position.
            c.index.emplace(key.key_hash(), int(c.entries.size()));
            c.entries.append({key, value});
        }
        add_child(c, key);
        add_child(c, value);
    }
    return v;
}

QByteArray PickleValue::int_bytes() const
{
    // Small Ints are converted on demand, while large ones already hold their minimal bytes.
    return blob_.isEmpty() ? bigint::from_int64(int_) : blob_;
}

const PickleValue::Items &PickleValue::items() const
{
    return container_ && is_sequence() ? container_->items : EMPTY_ITEMS;
}

const PickleValue::Entries &PickleValue::entries() const
{
    return container_ && kind_ == Kind::Dict ? container_->entries : EMPTY_ENTRIES;
}

const PickleValue *PickleValue::find(const PickleValue &key) const
{
    if (kind_ != Kind::Dict || !container_)
        return nullptr;
    const int at = container_->find(key);
    return at < 0 ? nullptr : &container_->entries[at].second;
}

// Several keys may share a hash, so each position in the bucket is checked with operator== until
// one matches.
int PickleValue::Container::find(const PickleValue &key) const
{
    const auto [first, last] = index.equal_range(key.key_hash());
    for (auto it = first; it != last; ++it)
        if (entries[it->second].first == key)
            return it->second;
    return -1;
}

qint64 PickleValue::tree_size() const
{
    return container_ ? container_->tree_size : 1;
}

int PickleValue::depth() const
{
    return container_ ? container_->depth : 0;
}

// Lists, dicts and bytearrays cannot be keys. A tuple can only when every item can, which is
// checked recursively.
bool PickleValue::hashable() const
{
    switch (kind_) {
    case Kind::List:
    case Kind::Dict:
    case Kind::ByteArray:
        return false;
    case Kind::Tuple:
        for (const PickleValue &item : items())
            if (!item.hashable())
                return false;
        return true;
    default:
        return true;
    }
}

// Numbers accepted by numeric_int hash their integer value first, which keeps the hash consistent
// with operator== across Bool, Int and Float. Bytes and ByteArray share one formula because they
// compare equal.
size_t PickleValue::key_hash() const
{
    const size_t seed = size_t(qGlobalQHashSeed());
    qint64 n = 0;
    if (numeric_int(*this, n))
        return mix(seed, size_t(n));
    switch (kind_) {
    case Kind::Int:
        return qHash(blob_, uint(seed));
    case Kind::Float:
        return mix(seed ^ 1, std::hash<double>()(float_));
    case Kind::Str:
        return qHash(str_, uint(seed));
    case Kind::Bytes:
    case Kind::ByteArray:
        return qHash(blob_, uint(seed)) ^ 2;
    case Kind::Tuple: {
        size_t h = seed ^ 3;
        for (const PickleValue &item : items())
            h = mix(h, item.key_hash());
        return h;
    }
    default:
        // Only None reaches this line as a hashable kind, so every None shares one hash.
        return seed ^ size_t(kind_);
    }
}

// Numeric equality across kinds is settled first, so True == 1 == 1.0. After that the kinds must
// match, except for the Bytes/ByteArray pair. A container compared with itself is equal without
// being walked.
bool PickleValue::operator==(const PickleValue &other) const
{
    qint64 a = 0, b = 0;
    if (numeric_int(*this, a) && numeric_int(other, b))
        return a == b;
    const bool bytes_like = (kind_ == Kind::Bytes || kind_ == Kind::ByteArray)
                            && (other.kind_ == Kind::Bytes || other.kind_ == Kind::ByteArray);
    if (kind_ != other.kind_ && !bytes_like)
        return false;
    if (container_ && container_ == other.container_)
        return true;
    switch (kind_) {
    case Kind::None:
        return true;
    case Kind::Bool:
    case Kind::Int:
        // This is reached only when at least one side is an Int beyond 64 bits, so comparing the
        // fields together compares the stored bytes.
        return int_ == other.int_ && blob_ == other.blob_ && bool_ == other.bool_;
    case Kind::Float:
        return float_ == other.float_ || (std::isnan(float_) && std::isnan(other.float_));
    case Kind::Str:
        return str_ == other.str_;
    case Kind::Bytes:
    case Kind::ByteArray:
        return blob_ == other.blob_;
    case Kind::List:
    case Kind::Tuple:
        // QVector's == compares element by element through this operator, recursively.
        return items() == other.items();
    case Kind::Dict: {
        // Dicts compare regardless of entry order: the sizes must match and every key must be
        // found with an equal value.
        if (entries().size() != other.entries().size())
            return false;
        for (const auto &[key, value] : entries()) {
            const PickleValue *found = other.find(key);
            if (!found || *found != value)
                return false;
        }
        return true;
    }
    }
    return false;
}

QString PickleValue::repr() const
{
    switch (kind_) {
    case Kind::None:
        return QStringLiteral("None");
    case Kind::Bool:
        return bool_ ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int:
        return blob_.isEmpty() ? QString::number(int_) : bigint::to_decimal(blob_);
    case Kind::Float:
        return repr_float(float_);
    case Kind::Str:
        return repr_text(str_);
    case Kind::Bytes:
        return repr_bytes(blob_);
    case Kind::ByteArray:
        return QStringLiteral("bytearray(%1)").arg(repr_bytes(blob_));
    case Kind::List:
    case Kind::Tuple: {
        QStringList parts;
        for (const PickleValue &item : items())
            parts << item.repr();
        if (kind_ == Kind::List)
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        // A one-item tuple needs the trailing comma, as in (1,).
        return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + (parts.size() == 1 ? QStringLiteral(",)") : QStringLiteral(")"));
    }
    case Kind::Dict: {
        QStringList parts;
        for (const auto &[key, value] : entries())
            parts << key.repr() + QStringLiteral(": ") + value.repr();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}
