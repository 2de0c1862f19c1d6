// IOs: named bits and byte ranges inside a device's buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zentrio/consts.h"
#include "zentrio/event.h"
#include "zentrio/io_event.h"
#include "zentrio/typed.h"
#include "zentrio/value.h"

namespace zentrio {

// What IOBase::wait waits for; give only what differs from the defaults,
// for example io.wait({.timeout = 500}).
struct WaitOptions {
  int edge = BOTH;                 // RISING and FALLING for single bits only
  Event* exitevent = nullptr;      // ends the wait with 1 when set
  std::optional<Value> okvalue;    // returns -1 at once when the IO holds it
  int timeout = 0;                 // milliseconds; 0 waits without limit
};

class Device;
class IOList;
class Zentrio;
namespace detail {
struct ModuleState;
struct IOAccess;
}  // namespace detail

// Settings of one IO as read from its configuration entry (or made up by a device).
struct IOConfig {
  std::string name;
  Value defaultvalue;      // none, integer, text or bytes, converted by the IO class
  int bitlength = 0;       // 1 for a single bit, else 8 times the byte length
  int byte_address = 0;    // relative to the device
  int export_flags = 0;    // bit 0: exported, bit 1: set explicitly
  std::string index;       // sort index of the configuration tool
  std::string bmk;         // equipment label
  int bit_address = -1;    // -1 for byte-oriented IOs, else the bit counted from byte_address
};

// A single bit (value bool) or a range of bytes (value Bytes) of a device.
// IOs are owned by their module object and stay valid as long as it lives.
class IOBase {
 public:
  // defaultvalue_unset keeps the default empty until a replacement fills it in.
  IOBase(Device& parent, const IOConfig& cfg, int iotype, std::string byteorder = "little", bool is_signed = false,
         bool defaultvalue_unset = false);
  virtual ~IOBase();
  IOBase(const IOBase&) = delete;
  IOBase& operator=(const IOBase&) = delete;

  const std::string& name() const { return name_; }
  const std::string& bmk() const { return bmk_; }
  // INP, OUT or MEM
  int type() const { return iotype_; }
  // Absolute byte address in the process image.
  int address() const { return address_; }
  // Bytes; a single bit reports 1 for bit 0 and 0 for the other bits.
  int length() const { return length_; }
  int bitlength() const { return bitlength_; }
  // Bit number 0 to 7 inside its byte, -1 for byte-oriented IOs.
  int bitaddress() const { return bitshift_; }
  bool is_bit() const { return bitshift_ >= 0; }
  const std::string& byteorder() const { return byteorder_; }
  bool readonly() const { return iotype_ != OUT; }
  // First byte relative to the device, and one past the last.
  int slc_start() const { return slc_start_; }
  int slc_stop() const { return slc_stop_; }
  const std::string& index() const { return index_; }
  Device& device() const { return *parent_; }

  // The export flag ("export" is a C++ keyword). Setting marks it as set explicitly.
  bool get_export() const { return (export_flags_ & 1) != 0; }
  void set_export(bool value) { export_flags_ = 2 + (value ? 1 : 0); }
  bool export_set_explicitly() const { return (export_flags_ & 2) != 0; }

  // The value in the IO's type, read from the device buffer.
  virtual Value value() const;
  Value get_value() const { return value(); }
  // Changes the device buffer; the image follows with the next write.
  virtual void set_value(const Value& value);
  Value operator()() const { return value(); }
  void operator()(const Value& v) { set_value(v); }
  // Bit: the bit; bytes: true when any byte is not zero.
  explicit operator bool() const;
  // The default value in the IO's type.
  virtual Value defaultvalue() const;
  // The raw value: bool for single bits, the buffer bytes otherwise.
  Value raw() const;
  // Fast typed access for single bits.
  bool get_bit() const;

  // Registers func for changes of this IO (delivered while the event loop runs).
  // A delayed ordinary event restarts its delay with every change.
  // Returns the registered function: keep it to unreg_event it later. The same
  // function twice for one edge is refused (a ValueError); "the same" are
  // copies of one EventFunction, one plain function pointer, or one lambda
  // expression without captures. Lambdas with captures can not be compared:
  // each new one counts as another function.
  EventFunction reg_event(const EventFunction& func, int delay = 0, int edge = BOTH, bool as_thread = false,
                          bool prefire = false);
  // A delayed timer event fires once after the delay, whatever happens meanwhile.
  EventFunction reg_timerevent(const EventFunction& func, int delay, int edge = BOTH, bool as_thread = false,
                               bool prefire = false);
  // Removes all registrations, those of func, or those of func with edge.
  void unreg_event();
  void unreg_event(const EventFunction& func);
  void unreg_event(const EventFunction& func, int edge);
  // Copy of this IO's registrations in registration order.
  std::vector<IOEvent> events() const;

  // Waits for a change of a device under automatic synchronisation.
  // 0: changed, -1: already okvalue, 1: exitevent set, 2: timeout, 100: module exit.
  int wait(int edge = BOTH, Event* exitevent = nullptr, const std::optional<Value>& okvalue = std::nullopt,
           int timeout = 0);
  int wait(const WaitOptions& options) { return wait(options.edge, options.exitevent, options.okvalue, options.timeout); }

  // This IO as its class, for example io.as<IntIO>(); TypeError
  // "io 'name' is a IOBase, not a IntIO" when it is another class.
  template <class T>
  T& as() {
    if (auto* typed = dynamic_cast<T*>(this)) return *typed;
    detail::wrong_class("io", name(), typeid(*this), typeid(T));
  }
  template <class T>
  const T& as() const {
    return const_cast<IOBase*>(this)->as<T>();
  }

 protected:
  using DefaultStore = std::variant<std::monostate, bool, Bytes>;

  detail::ModuleState& mst() const;
  // Buffer access under the device lock.
  Bytes read_span() const;
  // Copies length() bytes of the buffer to out.
  void read_into(std::uint8_t* out) const;
  void write_span_checked(const Bytes& data);
  // Writes length() bytes into the buffer (and marks the IO pending in shared mode).
  void write_raw(const std::uint8_t* data);
  void write_bit(bool bit);
  // Integer conversion of bytes with this IO's byte order and sign.
  Value bytes_to_int(const std::uint8_t* data, std::size_t n, bool is_signed) const;
  Bytes int_to_bytes(const Value& v, bool is_signed, const std::string& order) const;
  // Default conversion at creation.
  void convert_default(const Value& raw, bool unset);
  void refuse_readonly() const;

  Device* parent_;
  std::string name_;
  std::string bmk_;
  std::string index_;
  int iotype_;
  int bitlength_;
  int bitshift_ = -1;
  std::uint8_t bitmask_ = 0;
  int length_ = 0;
  int slc_start_ = 0;
  int slc_stop_ = 0;
  int address_ = 0;
  std::string byteorder_;
  bool signed_ = false;
  int export_flags_ = 0;
  DefaultStore default_;
  // Driver set-bit arguments: address (2 bytes LE), bit, and the same plus 1.
  Bytes setbit_off_;
  Bytes setbit_on_;

 private:
  friend struct detail::IOAccess;
  void reg(const EventFunction& func, int delay, int edge, bool as_thread, bool prefire, bool overwrite);
  // Writes this IO straight into the process image (shared mode).
  bool write_to_procimg_locked();
};

}  // namespace zentrio
