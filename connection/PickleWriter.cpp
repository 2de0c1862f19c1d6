/*
 * Serialises a PickleValue in one recursive pass. write() checks the protocol and the depth. A
 * Writer then appends the protocol header, the value's opcodes and the stop byte, in that order,
 * to one growing byte array. Every value is written in full wherever it occurs, with no memo, so a
 * container shared by two parents appears twice in the output.
 */
#include "connection/PickleWriter.h"

#include <cstring>
#include <stdexcept>

namespace {

class Writer {
public:
    explicit Writer(int protocol) : protocol_(protocol) {}

    void value(const PickleValue &v)
    {
        using K = PickleValue::Kind;
        switch (v.kind()) {
        case K::None: out_ += 'N'; break;
        case K::Bool: out_ += char(v.to_bool() ? 0x88 : 0x89); break;
        case K::Int: integer(v); break;
        case K::Float: {
            double d = v.to_double();
            quint64 bits = 0;
            // The float's bits go out most significant byte first.
            std::memcpy(&bits, &d, sizeof bits);
            out_ += 'G';
            for (int i = 7; i >= 0; --i)
                out_ += char((bits >> (8 * i)) & 0xff);
            break;
        }
        case K::Str: {
            const QByteArray utf8 = v.to_str().toUtf8();
            // Length is counted in UTF-8 bytes, not characters. Texts under 256 bytes get a
            // one-byte length from protocol 4 on; others, or older protocols, get a four-byte
            // little-endian length.
            if (protocol_ >= 4 && utf8.size() < 256) {
                out_ += char(0x8c);
                out_ += char(utf8.size());
            } else {
                out_ += 'X';
                uint_le(quint64(utf8.size()), 4);
            }
            out_ += utf8;
            break;
        }
        case K::Bytes: {
            if (protocol_ < 3)
                throw std::invalid_argument("byte strings need pickle protocol 3 or higher");
            const QByteArray &b = v.to_bytes();
            if (b.size() < 256) {
                out_ += 'C';
                out_ += char(b.size());
            } else {
                out_ += 'B';
                uint_le(quint64(b.size()), 4);
            }
            out_ += b;
            break;
        }
        case K::ByteArray:
            if (protocol_ < 5)
                throw std::invalid_argument("byte arrays need pickle protocol 5");
            // Byte arrays always carry an eight-byte little-endian length.
            out_ += char(0x96);
            uint_le(quint64(v.to_bytes().size()), 8);
            out_ += v.to_bytes();
            break;
        case K::List: {
            // An empty list is written first and then filled by batches that each open with a
            // mark, so an empty list emits no batch at all.
            out_ += ']';
            const auto &items = v.items();
            // Batches of 1000 items, like Python's own writer.
            for (int i = 0; i < items.size(); i += 1000) {
                out_ += '(';
                for (int k = i; k < items.size() && k < i + 1000; ++k)
                    nested(items[k]);
                out_ += 'e';
            }
            break;
        }
        case K::Tuple: {
            const auto &items = v.items();
            if (items.isEmpty()) {
                out_ += ')';
                break;
            }
            // Tuples of one to three items need no mark, since 0x84 plus the size picks the
            // fixed-size opcode: 0x86 for two items. Longer tuples are closed with 't' after a
            // mark.
            if (items.size() > 3)
                out_ += '(';
            for (const PickleValue &item : items)
                nested(item);
            out_ += items.size() > 3 ? 't' : char(0x84 + items.size());
            break;
        }
        case K::Dict: {
            // Dicts use the same batching of 1000 as lists, with key and value written in turn
            // inside each batch.
            out_ += '}';
            const auto &entries = v.entries();
            for (int i = 0; i < entries.size(); i += 1000) {
                out_ += '(';
                for (int k = i; k < entries.size() && k < i + 1000; ++k) {
                    nested(entries[k].first);
                    nested(entries[k].second);
                }
                out_ += 'u';
            }
            break;
        }
        }
    }

    QByteArray finish()
    {
        out_ += '.';
        return out_;
    }

    void start()
    {
        out_ += char(0x80);
        out_ += char(protocol_);
    }

private:
    void nested(const PickleValue &v) { value(v); }  // depth is bounded by the check in write()

    void uint_le(quint64 v, int n)
    {
        for (int i = 0; i < n; ++i)
            out_ += char((v >> (8 * i)) & 0xff);
    }

    // Each integer takes the smallest fitting form. 0 to 255 take one byte and 256 to 65535 take
    // two. Other values within signed 32 bits take four, so -1 is ff ff ff ff. Anything else
    // becomes minimal two's complement bytes, so 2^40 is six bytes after a one-byte length.
    void integer(const PickleValue &v)
    {
        if (v.fits_int64()) {
            const qint64 n = v.to_int64();
            if (n >= 0 && n < 256) {
                out_ += 'K';
                uint_le(quint64(n), 1);
                return;
            }
            if (n >= 0 && n < 65536) {
                out_ += 'M';
                uint_le(quint64(n), 2);
                return;
            }
            if (n >= INT32_MIN && n <= INT32_MAX) {
                out_ += 'J';
                uint_le(quint64(n), 4);
                return;
            }
        }
        const QByteArray b = v.int_bytes();
        if (b.size() < 256) {
            out_ += char(0x8a);
            out_ += char(b.size());
        } else {
            out_ += char(0x8b);
            uint_le(quint64(b.size()), 4);
        }
        out_ += b;
    }

    int protocol_;
    QByteArray out_;
};

}  // namespace

QByteArray PickleWriter::write(const PickleValue &value, int protocol)
{
    // The protocol and depth checks run before any byte is written. A refused value also leaves no
    // partial output, since the Writer is local.
    if (protocol < 2 || protocol > 5)
        throw std::invalid_argument("pickle protocol must be 2 to 5");
    if (value.depth() > PickleValue::MAX_DEPTH)
        throw std::invalid_argument("value nested too deeply for a pickle");
    Writer w(protocol);
    w.start();
    w.value(value);
    return w.finish();
}
