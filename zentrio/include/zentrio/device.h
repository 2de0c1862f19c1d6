// A configured module: its span of the process image, its buffer and its IOs.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zentrio/io_base.h"
#include "zentrio/io_event.h"

namespace zentrio {

class Zentrio;
namespace detail {
struct DeviceEntry;
struct DeviceAccess;
}  // namespace detail

// A byte range [start, stop).
struct Span {
  int start = 0;
  int stop = 0;
  int size() const { return stop > start ? stop - start : 0; }
  bool contains(int byte) const { return byte >= start && byte < stop; }
  bool operator==(const Span&) const = default;
};

class Device {
 public:
  Device(Zentrio& mod, const detail::DeviceEntry& entry);
  virtual ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // This device as its class, for example mod.device["core"].as<Talwin>();
  // TypeError "device 'core' is a Mirlo, not a Talwin" when it is another class.
  template <class T>
  T& as() {
    if (auto* typed = dynamic_cast<T*>(this)) return *typed;
    detail::wrong_class("device", name(), typeid(*this), typeid(T));
  }

  const std::string& name() const { return name_; }
  int offset() const { return offset_; }
  int position() const { return position_; }
  int producttype() const { return producttype_; }
  // Bytes in the buffer.
  int length() const { return length_; }
  const std::string& bmk() const { return bmk_; }
  const std::string& catalognr() const { return catalognr_; }
  const std::string& comment() const { return comment_; }
  const std::string& guid() const { return guid_; }
  const std::string& id() const { return id_; }
  const std::string& type() const { return type_; }
  const nlohmann::json& extend() const { return extend_; }
  int inpvariant() const { return inpvariant_; }
  int outvariant() const { return outvariant_; }
  // Input, output and memory spans relative to the device.
  Span span_inp() const { return slc_inp_; }
  Span span_out() const { return slc_out_; }
  Span span_mem() const { return slc_mem_; }
  Zentrio& module() const { return *mod_; }

  // Copy of the buffer.
  Bytes bytes() const;
  // The IO list holds this IO (or one of that name) and it belongs to this device.
  bool contains(const IOBase& io) const;
  bool contains(std::string_view name) const;
  // An IO of this device starts at that absolute byte address.
  bool contains(int address) const;
  // The i-th IO in address order; IndexError beyond the end.
  IOBase& operator[](std::size_t index) const;
  std::size_t size() const;
  // All IOs of the span in address order, bits in bit order.
  std::vector<std::shared_ptr<IOBase>> all() const;

  // Inputs and outputs; with `exported` only IOs whose export flag equals it.
  std::vector<std::shared_ptr<IOBase>> get_allios(std::optional<bool> exported = std::nullopt) const;
  std::vector<std::shared_ptr<IOBase>> get_inputs(std::optional<bool> exported = std::nullopt) const;
  std::vector<std::shared_ptr<IOBase>> get_outputs(std::optional<bool> exported = std::nullopt) const;
  std::vector<std::shared_ptr<IOBase>> get_memories(std::optional<bool> exported = std::nullopt) const;

  // The module object's whole-image operations for this device.
  bool readprocimg();
  bool syncoutputs();
  bool writeprocimg();
  void setdefaultvalues();

  // Shared process-image mode: only IOs that were set are written.
  void shared_procimg(bool activate);
  bool is_shared() const { return shared_.load(); }
  // Puts the device under automatic synchronisation by the module's
  // synchronisation thread (starting it when needed), or takes it off and,
  // unless monitoring, writes its outputs once more.
  void autorefresh(bool activate = true);
  // The device is under automatic synchronisation.
  bool is_autorefresh() const { return autorefresh_.load(); }

 protected:
  enum class IOFlavour { Plain, Trask, Fenjo, Gateway };
  virtual IOFlavour io_flavour() const { return IOFlavour::Plain; }
  // Model-specific preparation after the IOs exist.
  virtual void prepare() {}
  // Ends background threads of the device before the module object releases it.
  virtual void stop_threads() {}

  detail::ModuleState& mst() const;
  // Buffer bytes relative to the device, under the device lock; IndexError outside.
  int read_byte(int rel) const;
  int read_word(int rel) const;
  void write_word(int rel, std::uint16_t value);
  // Export flag of a configured IO: the bit's slot when the byte is split into bits,
  // else the first IO of the byte.
  bool export_of_bit(int rel_byte, int bit) const;
  bool export_of_byte(int rel_byte) const;
  bool byte_is_split(int rel_byte) const;
  // A single-bit IO that the device keeps itself (LEDs, watchdog).
  std::shared_ptr<IOBase> make_bit(const std::string& name, const std::string& bmk, int rel_byte, int bit, int kind,
                                   bool exported);

 private:
  friend class IOBase;
  friend class IOList;
  friend class DeviceList;
  friend class Zentrio;
  friend struct detail::DeviceAccess;
  friend struct detail::IOAccess;

  void init(const detail::DeviceEntry& entry);
  Span create_ios(const nlohmann::json& entries, int kind);
  void rebuild_cache();
  void set_cache(std::vector<std::shared_ptr<IOBase>> ios);
  std::vector<std::shared_ptr<IOBase>> filtered(Span span, std::optional<bool> exported) const;

  Zentrio* mod_;
  std::string name_;
  int offset_ = 0;
  int position_ = 0;
  int producttype_ = 0;
  int length_ = 0;
  std::string bmk_, catalognr_, comment_, guid_, id_, type_;
  nlohmann::json extend_ = nlohmann::json::object();
  int inpvariant_ = 0;
  int outvariant_ = 0;
  Span slc_inp_, slc_out_, slc_mem_;

  // Guards buffer_, filter_, events_, pending_ and cache_.
  mutable std::mutex lock_;
  Bytes buffer_;
  Bytes filter_;  // buffer as of the last event check
  std::map<const IOBase*, std::vector<IOEvent>> events_;
  std::vector<IOBase*> pending_;  // IOs set since the last write in shared mode
  std::vector<std::shared_ptr<IOBase>> cache_;
  std::atomic<bool> autorefresh_{false};
  std::atomic<bool> shared_{false};
  // Synthetic IOs of base modules, kept alive with the device.
  std::vector<std::shared_ptr<IOBase>> own_ios_;
};

}  // namespace zentrio
