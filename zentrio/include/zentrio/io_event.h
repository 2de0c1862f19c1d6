// Event functions and their registrations on IOs.
#pragma once

#include <functional>
#include <memory>
#include <string>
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
  EventFunction(F&& f, std::string name = {}) : EventFunction(Plain(std::forward<F>(f)), std::move(name)) {}
  template <class F>
    requires(!std::same_as<std::decay_t<F>, EventFunction> && !std::is_invocable_v<F&, const std::string&, const Value&> &&
             std::is_invocable_v<F&, EventCallback&>)
  EventFunction(F&& f, std::string name = {}) : EventFunction(Threaded(std::forward<F>(f)), std::move(name)) {}

  // False for an empty function.
  bool callable() const;
  const std::string& name() const;
  bool same(const EventFunction& other) const { return impl_ && impl_ == other.impl_; }

  // Calls the function; a threaded form gets a callback made from the arguments.
  void operator()(const std::string& ioname, const Value& iovalue) const;
  void operator()(EventCallback& callback) const;

 private:
  struct Impl {
    std::variant<Plain, Threaded> fn;
    std::string name;
  };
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
