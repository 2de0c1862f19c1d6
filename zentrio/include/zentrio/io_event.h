// Event functions and their registrations on IOs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>

#include "zentrio/event.h"
#include "zentrio/value.h"

namespace zentrio {

struct EventCallback;

// A function to call on IO changes. Copies share one identity: registering a
// copy of the same EventFunction twice is a duplicate, two EventFunctions made
// from equal lambdas are not. The name appears in error texts.
class EventFunction {
 public:
  using Plain = std::function<void(const std::string& ioname, const Value& iovalue)>;
  using Threaded = std::function<void(EventCallback& callback)>;

  EventFunction() = default;
  EventFunction(Plain f, std::string name = {});
  EventFunction(Threaded f, std::string name = {});
  // Any callable of one of the two forms.
  template <class F>
    requires(!std::same_as<std::decay_t<F>, EventFunction> && std::is_invocable_v<F&, const std::string&, const Value&>)
  EventFunction(F&& f, std::string name = {}) : EventFunction(Plain(std::forward<F>(f)), std::move(name)) {
    set_key(f);
  }
  template <class F>
    requires(!std::same_as<std::decay_t<F>, EventFunction> && !std::is_invocable_v<F&, const std::string&, const Value&> &&
             std::is_invocable_v<F&, EventCallback&>)
  EventFunction(F&& f, std::string name = {}) : EventFunction(Threaded(std::forward<F>(f)), std::move(name)) {
    set_key(f);
  }

  // False for an empty function.
  bool callable() const;
  const std::string& name() const;
  // Copies of one EventFunction are the same; so are two made from one plain
  // function pointer or from one lambda expression without captures.
  bool same(const EventFunction& other) const {
    if (!impl_ || !other.impl_) return false;
    if (impl_ == other.impl_) return true;
    return impl_->key.kind != Key::None && impl_->key.kind == other.impl_->key.kind &&
           *impl_->key.type == *other.impl_->key.type && impl_->key.pointer == other.impl_->key.pointer;
  }

  // Calls the function; a threaded form gets a callback made from the arguments.
  void operator()(const std::string& ioname, const Value& iovalue) const;
  void operator()(EventCallback& callback) const;

 private:
  // What makes two separately made functions the same callable.
  struct Key {
    enum Kind { None, Pointer, Stateless } kind = None;
    const std::type_info* type = nullptr;
    std::uintptr_t pointer = 0;
  };
  struct Impl {
    std::variant<Plain, Threaded> fn;
    std::string name;
    Key key;
  };
  template <class F>
  void set_key(const F& f) {
    using D = std::decay_t<F>;
    if (!impl_) return;
    Key key;
    if constexpr (std::is_pointer_v<D> && std::is_function_v<std::remove_pointer_t<D>>) {
      D pointer = f;
      key = Key{Key::Pointer, &typeid(D), reinterpret_cast<std::uintptr_t>(pointer)};
    } else if constexpr (std::is_empty_v<D>) {
      key = Key{Key::Stateless, &typeid(D), 0};
    }
    const_cast<Impl&>(*impl_).key = key;
  }
  std::shared_ptr<const Impl> impl_;
};

// What an event function started as its own thread receives.
struct EventCallback {
  std::string ioname;
  // The IO's value when the change was detected.
  Value iovalue;
  EventFunction func;
  // Set by stop(), when mainloop ends and when the module object ends; poll
  // it or wait on it to end the function.
  Event exit;
  void stop() { exit.set(); }
};

// One registration of an event function on an IO.
struct IOEvent {
  EventFunction func;
  int edge = 33;  // RISING, FALLING or BOTH
  bool as_thread = false;
  int delay = 0;  // milliseconds
  // Ordinary events restart a pending delay on every change; timer events fire once.
  bool overwrite = true;
  bool prefire = false;
};

}  // namespace zentrio
