// The devices of a module object, by name and by position.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zentrio/device.h"

namespace zentrio {

class DeviceList {
 public:
  explicit DeviceList(Zentrio& mod) : mod_(&mod) {}
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  // By name; LookupError for unknown names (and names shared by several devices).
  Device& operator[](std::string_view name) const;
  // By position; IndexError "no device on position N".
  Device& operator[](int position) const;
  std::shared_ptr<Device> get(std::string_view name) const;
  std::shared_ptr<Device> get(int position) const;

  bool contains(int position) const;
  bool contains(std::string_view name) const;
  bool contains(const Device& device) const;
  // Devices in ascending offset order (process-image order).
  std::vector<std::shared_ptr<Device>> all() const;
  // Number of devices (by position).
  std::size_t size() const;

  // Takes the device off synchronisation, removes its IOs, forgets position and name.
  void remove(std::string_view name);
  void remove(int position);
  // Removes only the name access; position access stays.
  void remove_name(std::string_view name);

 private:
  friend class Zentrio;
  void register_device(const std::shared_ptr<Device>& device);
  void remove_device(const std::shared_ptr<Device>& device);
  void clear();

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  Zentrio* mod_;
  mutable std::shared_mutex mtx_;
  std::map<int, std::shared_ptr<Device>> by_position_;
  std::unordered_map<std::string, std::shared_ptr<Device>, Hash, std::equal_to<>> by_name_;
  // The devices of by_position_ in offset order, kept for the whole-image operations.
  std::vector<std::shared_ptr<Device>> ordered_;
  void reorder_locked();
};

}  // namespace zentrio
