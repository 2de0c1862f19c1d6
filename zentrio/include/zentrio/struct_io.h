// IOs that replace configured IOs with a struct-style value format.
#pragma once

#include <string>

#include "zentrio/io_base.h"

namespace zentrio {

class StructIO : public IOBase {
 public:
  struct Format {
    char letter = 'B';  // c b B ? h H i I l L q Q e f d s
    int count = 1;      // byte count of "s"
    int size() const;   // bytes (0 for "?")
  };

  // Parses a format text; throws ValueError for anything else.
  static Format parse_format(const std::string& frm);

  StructIO(Device& parent, const IOConfig& cfg, int iotype, const std::string& byteorder, Format format,
           std::string wordorder, std::string replaced_name, int replaced_bit, bool defaultvalue_unset);

  // Format without byte-order mark ("f", "8s").
  std::string frm() const;
  bool get_signed() const { return signed_; }
  // "little", "big" or "ignored" when unset.
  std::string wordorder() const { return wordorder_.empty() ? "ignored" : wordorder_; }
  // Name of the configured IO this one replaced.
  const std::string& replaced_name() const { return replaced_name_; }
  // Bit number given for format "?" (counted from the replaced IO's first byte).
  int replaced_bit() const { return replaced_bit_; }

  Value value() const override;
  void set_value(const Value& value) override;
  Value defaultvalue() const override;

  // Packs and unpacks values by this IO's format, byte and word order.
  Bytes pack(const Value& value) const;
  Value unpack(const Bytes& data) const;

 private:
  friend struct detail::IOAccess;
  Format format_;
  std::string wordorder_;
  std::string replaced_name_;
  int replaced_bit_ = 0;
};

}  // namespace zentrio
