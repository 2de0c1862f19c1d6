/*
 * Keeps a module's devices in two maps, one keyed by name and one by position, plus an ordered_
 * vector that is rebuilt after each change and sorted by process-image offset. A shared mutex lets
 * lookups run side by side, while register, remove and clear take it exclusively. The indexing
 * operators turn a failed lookup into LookupError or IndexError, whereas get returns null.
 * Removing a device first takes it off the refresh list, stopping the writer once that list is
 * empty, then detaches it from the module's IO table, and only then drops it from the maps.
 */
#include "zentrio/device_list.h"

#include <algorithm>
#include <mutex>

#include "module_state.h"
#include "text.h"
#include "zentrio/errors.h"
#include "zentrio/module.h"

namespace zentrio {

using detail::fmt;

Device& DeviceList::operator[](std::string_view name) const {
  auto dev = get(name);
  if (!dev) throw LookupError(fmt("can not find device '{0}'", name));
  return *dev;
}

Device& DeviceList::operator[](int position) const {
  auto dev = get(position);
  if (!dev) throw IndexError(fmt("no device on position {0}", position));
  return *dev;
}

std::shared_ptr<Device> DeviceList::get(std::string_view name) const {
  std::shared_lock lk(mtx_);
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

std::shared_ptr<Device> DeviceList::get(int position) const {
  std::shared_lock lk(mtx_);
  auto it = by_position_.find(position);
  return it == by_position_.end() ? nullptr : it->second;
}

bool DeviceList::contains(int position) const { return get(position) != nullptr; }
bool DeviceList::contains(std::string_view name) const { return get(name) != nullptr; }

// Compares by address, so a different object with the same name or position is not counted as
// contained.
bool DeviceList::contains(const Device& device) const {
  std::shared_lock lk(mtx_);
  return std::any_of(by_position_.begin(), by_position_.end(), [&](const auto& kv) { return kv.second.get() == &device; });
}

std::vector<std::shared_ptr<Device>> DeviceList::all() const {
  std::shared_lock lk(mtx_);
  return ordered_;
}

// The caller must hold mtx_ exclusively; stable_sort keeps the position map's iteration order
// among devices with equal offsets.
void DeviceList::reorder_locked() {
  ordered_.clear();
  for (const auto& kv : by_position_) ordered_.push_back(kv.second);
  std::stable_sort(ordered_.begin(), ordered_.end(), [](const auto& a, const auto& b) { return a->offset() < b->offset(); });
}

std::size_t DeviceList::size() const {
  std::shared_lock lk(mtx_);
  return by_position_.size();
}

void DeviceList::register_device(const std::shared_ptr<Device>& device) {
  if (!device) return;
  std::unique_lock lk(mtx_);
  // A name or position that is already taken is overwritten in that map only, so the old device
  // can stay reachable through the other map.
  by_name_[device->name()] = device;
  by_position_[device->position()] = device;
  reorder_locked();
}

void DeviceList::remove_device(const std::shared_ptr<Device>& device) {
  auto& st = detail::state_of(*mod_);
  // The refresh list is edited under the writer's refresh lock, and stop is called only after that
  // lock is released.
  if (device->is_autorefresh()) {
    bool empty;
    {
      std::lock_guard<RefreshLock> lk(st.writer.lck_refresh);
      std::erase(st.refresh_list, device);
      empty = st.refresh_list.empty();
    }
    device->autorefresh_ = false;
    if (empty) st.writer.stop();
  }
  {
    std::unique_lock lk(mod_->io.mtx_);
    mod_->io.remove_device_locked(*device);
  }
  std::unique_lock lk(mtx_);
  // Erases only while the entry still points to this device, so a device that has since taken the
  // same position or name stays listed.
  if (auto it = by_position_.find(device->position()); it != by_position_.end() && it->second == device) {
    by_position_.erase(it);
  }
  if (auto it = by_name_.find(device->name()); it != by_name_.end() && it->second == device) by_name_.erase(it);
  reorder_locked();
}

void DeviceList::remove(std::string_view name) {
  auto dev = get(name);
  if (!dev) throw LookupError(fmt("can not find device '{0}'", name));
  remove_device(dev);
}

void DeviceList::remove(int position) {
  auto dev = get(position);
  if (!dev) throw IndexError(fmt("no device on position {0}", position));
  remove_device(dev);
}

// Drops only the name entry; the device stays reachable by position and in all().
void DeviceList::remove_name(std::string_view name) {
  std::unique_lock lk(mtx_);
  if (auto it = by_name_.find(name); it != by_name_.end()) by_name_.erase(it);
}

void DeviceList::clear() {
  std::unique_lock lk(mtx_);
  by_name_.clear();
  by_position_.clear();
  ordered_.clear();
}

}  // namespace zentrio
