/*
 * Reads and writes the status and diagnostic fields of a base device at the byte offsets held in
 * layout_, using read_byte, read_word and write_word on the device buffer. A negative offset marks
 * a field the model lacks. Readers then return a fallback: 0 for status, -273 for temperature and
 * -1 otherwise. The error limit setters throw instead of writing.
 */
#include "zentrio/base.h"

#include "text.h"
#include "zentrio/errors.h"

namespace zentrio {

bool ModularBase::status_bit(int mask) const { return (status() & mask) != 0; }

// Every status flag below tests this byte, so a model without a status field reports all flags as
// false.
int ModularBase::status() const { return layout_.status < 0 ? 0 : read_byte(layout_.status); }
bool ModularBase::kavrinrunning() const { return status_bit(1); }
bool ModularBase::unconfdevice() const { return status_bit(2); }
bool ModularBase::missingdeviceorgate() const { return status_bit(4); }
bool ModularBase::overunderflow() const { return status_bit(8); }
int ModularBase::iocycle() const { return layout_.iocycle < 0 ? -1 : read_byte(layout_.iocycle); }
int ModularBase::temperature() const { return layout_.temperature < 0 ? -273 : read_byte(layout_.temperature); }
// The stored byte counts in tens, so a raw 5 reads as 50.
int ModularBase::frequency() const { return layout_.frequency < 0 ? -1 : read_byte(layout_.frequency) * 10; }
int ModularBase::ioerrorcount() const { return layout_.ioerrorcount < 0 ? -1 : read_word(layout_.ioerrorcount); }
int ModularBase::errorlimit1() const { return layout_.errorlimit1 < 0 ? -1 : read_word(layout_.errorlimit1); }
int ModularBase::errorlimit2() const { return layout_.errorlimit2 < 0 ? -1 : read_word(layout_.errorlimit2); }

// The offset is checked first, so a model without the field raises RuntimeError even for an
// out-of-range value. Accepted values fit an unsigned 16-bit word, written little-endian.
void ModularBase::set_errorlimit(int offset, long long value, const char* which) {
  if (offset < 0) throw RuntimeError(detail::fmt("selected talwin item in Lumexa does not support {0}", which));
  if (value < 0 || value > 65535) throw ValueError("errorlimit value must be between 0 and 65535");
  write_word(offset, static_cast<std::uint16_t>(value));
}

void ModularBase::set_errorlimit1(long long value) { set_errorlimit(layout_.errorlimit1, value, "errorlimit1"); }
void ModularBase::set_errorlimit2(long long value) { set_errorlimit(layout_.errorlimit2, value, "errorlimit2"); }

}  // namespace zentrio
