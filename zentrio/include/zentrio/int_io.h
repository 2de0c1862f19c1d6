// Byte-oriented IOs read as integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zentrio/io_base.h"

namespace zentrio {

class StructIO;

class IntIO : public IOBase {
 public:
  using IOBase::IOBase;

  Value value() const override;
  void set_value(const Value& value) override;
  Value defaultvalue() const override;
  // Typed access without the Value wrapper.
  std::int64_t get_intvalue() const;
  void set_intvalue(std::int64_t value);

  // "signed" is a C++ keyword.
  bool get_signed() const { return signed_; }
  void set_signed(bool value) { signed_ = value; }
  // "little" or "big"; reverses the stored default when the order changes.
  void set_byteorder(const std::string& order);
};

// Counter input of a digital module; reset() clears it in the image.
class IntIOCounter : public IntIO {
 public:
  IntIOCounter(int counter_id, Device& parent, const IOConfig& cfg, int iotype, std::string byteorder = "little",
               bool is_signed = false);
  int counter_id() const { return counter_id_; }
  // Resets the counter through the driver (emulated on a plain file). False on I/O failure.
  bool reset();

 private:
  int counter_id_;
  Bytes reset_arg_;
};

// Settings of a replacement; the name and format are given separately.
struct ReplaceOptions {
  std::string bmk;
  int bit = 0;                       // bit number for format "?"
  std::string byteorder;             // "little" or "big"; empty: the replaced IO's
  std::string wordorder;             // "little" or "big"; empty: none
  Value defaultvalue;                // none: taken from the replaced IOs
  std::optional<bool> exported;      // none: the replaced IO's flags
  EventFunction event;               // registered on the new IO when callable
  int delay = 0;
  int edge = BOTH;
  bool as_thread = false;
};

// Byte-oriented IO of a gateway or virtual device that can be replaced by
// IOs of other formats.
class IntIOReplaceable : public IntIO {
 public:
  using IntIO::IntIO;
  // Replaces this IO (and what else the new one covers) by a new IO `name`
  // with struct format `frm` (c b B ? h H i I l L q Q e f d or COUNTs).
  StructIO& replace_io(const std::string& name, const std::string& frm, const ReplaceOptions& opts = {});
};

}  // namespace zentrio
