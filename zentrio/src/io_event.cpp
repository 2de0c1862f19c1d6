/*
 * Wraps an event handler of either of two call forms, a plain one taking the IO name and value or
 * a threaded one taking an EventCallback, in a shared Impl with a display name. A null handler
 * leaves the wrapper empty, so it reports itself uncallable, is named "None" and ignores every
 * call. Each call operator adapts its arguments to whichever form is stored.
 */
#include "zentrio/io_event.h"

#include <cstdio>

namespace zentrio {

namespace {
std::string default_name(const void* p) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "<function at %p>", p);
  return buf;
}
}  // namespace

EventFunction::EventFunction(Plain f, std::string name) {
  if (!f) return;
  auto impl = std::make_shared<Impl>(Impl{std::move(f), std::move(name)});
  // An empty name is replaced by the Impl's own address, so unnamed wrappers made by separate
  // constructions get different names while both are alive.
  if (impl->name.empty()) impl->name = default_name(impl.get());
  impl_ = std::move(impl);
}

EventFunction::EventFunction(Threaded f, std::string name) {
  if (!f) return;
  auto impl = std::make_shared<Impl>(Impl{std::move(f), std::move(name)});
  if (impl->name.empty()) impl->name = default_name(impl.get());
  impl_ = std::move(impl);
}

bool EventFunction::callable() const { return impl_ != nullptr; }

const std::string& EventFunction::name() const {
  static const std::string none = "None";
  return impl_ ? impl_->name : none;
}

void EventFunction::operator()(const std::string& ioname, const Value& iovalue) const {
  if (!impl_) return;
  if (auto* p = std::get_if<Plain>(&impl_->fn)) {
    (*p)(ioname, iovalue);
  } else {
    EventCallback cb{ioname, iovalue, *this, {}};
    std::get<Threaded>(impl_->fn)(cb);
  }
}

void EventFunction::operator()(EventCallback& callback) const {
  if (!impl_) return;
  if (auto* t = std::get_if<Threaded>(&impl_->fn)) {
    (*t)(callback);
  } else {
    std::get<Plain>(impl_->fn)(callback.ioname, callback.iovalue);
  }
}

}  // namespace zentrio
