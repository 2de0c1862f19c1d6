// Python bindings of the Zentrio IO library: the module "zentrio".
//
// The GIL is released wherever the library waits or synchronises (construction,
// whole-image operations, the loops, waits, exit); every call back into Python
// (cycle and event functions, the warning sink, the cleanup function) takes it
// again. Python objects held by the library are released under the GIL.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "zentrio/zentrio.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using zentrio::Value;

// A Python object that the library's threads may copy and drop without the GIL.
using PyRef = std::shared_ptr<PyObject>;

// Takes one extra reference that only the shared_ptr owns, so the library can copy and drop the
// pointer on its own threads without the GIL. Only the deleter of the last copy gives that
// reference back.
PyRef hold(const py::object& o) {
  return PyRef(o.inc_ref().ptr(), [](PyObject* p) {
    // After the interpreter ended there is nothing left to release.
    if (!Py_IsInitialized()) return;
    // The deleter may run on a library thread that does not hold the GIL. Py_DECREF can run Python
    // destructors, so it has to be done under the GIL.
    py::gil_scoped_acquire gil;
    Py_DECREF(p);
  });
}

// Gives a py::object that takes its own new reference to the held object, leaving the PyRef's
// reference untouched. The caller must hold the GIL.
py::object borrow(const PyRef& r) { return py::reinterpret_borrow<py::object>(r.get()); }

// Used only in error texts. For the argument [1] it gives "list".
std::string type_name(py::handle o) { return py::str(py::type::handle_of(o).attr("__name__")); }

// Values

py::object to_py(const Value& v) {
  // Each alternative of the Value maps to one Python type: empty becomes None, bool becomes bool,
  // both 64-bit integer kinds become int, and double becomes float. Bytes is copied into a bytes
  // object, and whatever is left is turned into str.
  return std::visit(
      [](const auto& x) -> py::object {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return py::none();
        else if constexpr (std::is_same_v<T, bool>) return py::bool_(x);
        else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) return py::int_(x);
        else if constexpr (std::is_same_v<T, double>) return py::float_(x);
        else if constexpr (std::is_same_v<T, zentrio::Bytes>)
          return py::bytes(reinterpret_cast<const char*>(x.data()), x.size());
        else return py::str(x);
      },
      v.storage());
}

// `what` names the receiver in errors ("io 'motor'").
Value from_py(py::handle o, const std::string& what) {
  // None becomes an empty Value, the same kind that to_py turns back into None.
  if (o.is_none()) return Value();
  // Bool is tested before int because True and False are ints in Python too. Without this order,
  // True would be stored as the integer 1.
  if (PyBool_Check(o.ptr())) return Value(o.ptr() == Py_True);
  if (PyLong_Check(o.ptr())) {
    // The overflow flag is -1 below the signed 64-bit range, +1 above it, and 0 when the value
    // fits.
    int overflow = 0;
    const long long i = PyLong_AsLongLongAndOverflow(o.ptr(), &overflow);
    if (overflow == 0) return Value(i);
    // Only values above the signed range get a second try as unsigned. For example, 2**63 fails as
    // long long but succeeds here. 2**64 fails both ways, and so does -2**63-1, which never
    // reaches this branch.
    if (overflow > 0) {
      const unsigned long long u = PyLong_AsUnsignedLongLong(o.ptr());
      if (!PyErr_Occurred()) return Value(u);
      // Clears the OverflowError left by the unsigned conversion, so that only the ValueError
      // thrown below reaches Python.
      PyErr_Clear();
    }
    throw zentrio::ValueError("value " + py::repr(o).cast<std::string>() + " of " + what + " does not fit into 64 bits");
  }
  // A float subclass goes through PyFloat_AsDouble as well and arrives as a plain double.
  if (PyFloat_Check(o.ptr())) return Value(PyFloat_AsDouble(o.ptr()));
  // bytes, bytearray and memoryview are all copied into a new bytes object. reinterpret_steal
  // takes ownership of the new reference. A null result means a Python error is already set, and
  // that error is raised as it is.
  if (PyBytes_Check(o.ptr()) || PyByteArray_Check(o.ptr()) || PyMemoryView_Check(o.ptr())) {
    py::bytes b = py::reinterpret_steal<py::bytes>(PyBytes_FromObject(o.ptr()));
    if (!b) throw py::error_already_set();
    // The copy goes by length, so zero bytes inside the data are kept.
    const std::string s = b;
    return Value(zentrio::Bytes(s.begin(), s.end()));
  }
  // A str is passed to the library as a UTF-8 std::string.
  if (PyUnicode_Check(o.ptr())) return Value(o.cast<std::string>());
  // Any other type, such as a list or a dict, is refused with its type name. Example: "... not
  // list".
  throw zentrio::TypeError("argument value of " + what + " must be bool, int, float, bytes or str, not " +
                           type_name(o));
}

// IOs as references into their module object; each keeps `parent` (and so the
// module object) alive.
py::list io_refs(const std::vector<std::shared_ptr<zentrio::IOBase>>& ios, py::handle parent) {
  // reference_internal with `parent` makes each Python IO object point at the C++ IO without
  // owning it. It also keeps `parent` alive for as long as the IO object lives. `parent` is the
  // list or device the IOs came from.
  py::list out;
  for (const auto& io : ios) out.append(py::cast(io.get(), py::return_value_policy::reference_internal, parent));
  return out;
}

// Example: an IO named motor gives "io 'motor'", which from_py puts into its error texts.
std::string io_what(const zentrio::IOBase& io) { return "io '" + io.name() + "'"; }

// Functions and methods give their __qualname__, for example "Machine.cycle". Callables without
// that attribute fall back to their repr.
std::string callable_name(py::handle f) {
  if (py::hasattr(f, "__qualname__")) return py::str(f.attr("__qualname__"));
  return py::repr(f);
}

// Functions

// One EventFunction per Python callable, so that registering the same function
// twice is seen as the same function (and unreg_event finds it).
zentrio::EventFunction event_function(py::handle func, bool as_thread) {
  // Keyed by the PyObject pointer, with one table for plain functions and one for threaded ones.
  // Each entry holds a PyRef, so the object cannot be freed while its entry exists, and its
  // pointer cannot be reused by another object. Callers hold the GIL, which is what makes the
  // static maps usable from several Python threads.
  static std::unordered_map<PyObject*, std::pair<PyRef, zentrio::EventFunction>> plain, threaded;
  auto& table = as_thread ? threaded : plain;
  // Passing the same callable again returns the stored EventFunction, so the library sees the
  // first registration and the second as the same function. The same callable in both tables gives
  // two different EventFunctions.
  if (auto it = table.find(func.ptr()); it != table.end()) return it->second.second;
  // The callable check runs only on the first sight of an object, because only callables are ever
  // stored.
  if (!PyCallable_Check(func.ptr())) {
    throw zentrio::ValueError("registered function '" + py::repr(func).cast<std::string>() + "' is not callable");
  }
  // This held reference is what keeps the map key valid, as well as the object the lambdas call.
  PyRef ref = hold(py::reinterpret_borrow<py::object>(func));
  zentrio::EventFunction f;
  // A threaded function gets a single EventCallback argument instead of (ioname, value).
  if (as_thread) {
    f = zentrio::EventFunction(
        zentrio::EventFunction::Threaded([ref](zentrio::EventCallback& cb) {
          // The library calls event functions from its own threads while mainloop runs with the
          // GIL released. So each call has to take the GIL first.
          py::gil_scoped_acquire gil;
          // The reference policy hands Python a view of the library's EventCallback. The Python
          // object never owns it or deletes it.
          borrow(ref)(py::cast(&cb, py::return_value_policy::reference));
        }),
        callable_name(func));
  } else {
    // A plain function is called as func(ioname, value), with the value converted by to_py.
    f = zentrio::EventFunction(zentrio::EventFunction::Plain([ref](const std::string& ioname, const Value& v) {
                                 py::gil_scoped_acquire gil;
                                 borrow(ref)(ioname, to_py(v));
                               }),
                               callable_name(func));
  }
  // Stored only after both the check and the construction succeeded, so a failed registration
  // leaves no entry behind.
  table.emplace(func.ptr(), std::make_pair(ref, f));
  return f;
}

// A Python cycle function. The Python object the function returns is kept, so
// the loop returns it unchanged; the library only learns that it was not None.
struct PyCycle {
  // The cycle function, held so that the library may copy the lambda below on its threads without
  // the GIL.
  PyRef func;
  PyRef tools;   // the Python wrapper of this loop's Cycletools, with its `var`
  PyRef result;  // what the function returned last
};

// `state` is shared between the returned lambda and run_cycleloop. run_cycleloop reads `result`
// from it once the loop has ended.
zentrio::CycleFunction cycle_function(py::handle func, const std::shared_ptr<PyCycle>& state) {
  if (!PyCallable_Check(func.ptr())) {
    throw zentrio::ValueError("registered function '" + py::repr(func).cast<std::string>() + "' is not callable");
  }
  // Holding the function here means run_cycleloop can release the GIL while the loop still calls
  // it.
  state->func = hold(py::reinterpret_borrow<py::object>(func));
  return zentrio::CycleFunction(
      [state](zentrio::Cycletools& tools) -> Value {
        py::gil_scoped_acquire gil;
        // The wrapper is built once, from the Cycletools of the first call, and reused from then
        // on. Later calls pass that stored wrapper rather than their own `tools` argument, which
        // is why `var` keeps its contents from cycle to cycle.
        if (!state->tools) {
          py::object wrapper = py::cast(&tools, py::return_value_policy::reference);
          // Cycletools is bound with dynamic_attr, so a fresh SimpleNamespace can be attached as
          // `var` for the function's own data.
          wrapper.attr("var") = py::module_::import("types").attr("SimpleNamespace")();
          state->tools = hold(wrapper);
        }
        // An exception raised by the function leaves this lambda as a C++ exception, carrying the
        // Python error and its traceback.
        py::object r = borrow(state->func)(borrow(state->tools));
        // Only None keeps the loop running. Returning 0, False or an empty list also ends it,
        // because each of these is kept and reported to the library as true.
        if (r.is_none()) return Value();
        // The object is kept as it is, so the loop can return it unchanged even though the library
        // only sees Value(true).
        state->result = hold(r);
        return Value(true);
      },
      callable_name(func));
}

// Options from keyword arguments

void warn_python(zentrio::WarningCategory category, const std::string& message) {
  // Once the interpreter has ended, warnings have nowhere to go and are dropped.
  if (!Py_IsInitialized()) return;
  py::gil_scoped_acquire gil;
  try {
    // The warning classes are looked up by name on each warning. The names must match the
    // attributes created in PYBIND11_MODULE.
    py::module_ z = py::module_::import("zentrio");
    const char* cls = "ZentrioRuntimeWarning";
    switch (category) {
      case zentrio::WarningCategory::Configuration: cls = "ConfigurationWarning"; break;
      case zentrio::WarningCategory::Runtime: cls = "ZentrioRuntimeWarning"; break;
      case zentrio::WarningCategory::Deprecation: cls = "ZentrioDeprecationWarning"; break;
      // Statistics reports also become warnings, of the StatisticsReport class. Their text is the
      // report.
      case zentrio::WarningCategory::Statistics: cls = "StatisticsReport"; break;
    }
    // A stacklevel of 2 is passed to warnings.warn with the message and the chosen class.
    py::module_::import("warnings").attr("warn")(message, z.attr(cls), 2);
  } catch (py::error_already_set& e) {
    // A warning filter set to "error" must not end the library's threads.
    e.discard_as_unraisable("zentrio warning sink");
  }
}

// Turns the warning_sink keyword into the sink the library calls. A callable given here receives
// the category's name text instead of a warning class.
zentrio::WarningSink warning_sink(const py::object& sink) {
  // With None, library warnings become Python warnings through warn_python, not lines on standard
  // error.
  if (sink.is_none()) return warn_python;
  // The check runs at construction, so a non-callable sink fails right away rather than on the
  // first warning.
  if (!PyCallable_Check(sink.ptr())) throw zentrio::TypeError("warning_sink must be callable or None");
  PyRef ref = hold(sink);
  return [ref](zentrio::WarningCategory category, const std::string& message) {
    if (!Py_IsInitialized()) return;
    py::gil_scoped_acquire gil;
    try {
      // The sink is called as sink(name, message). For a runtime warning the name is
      // "RuntimeWarning", the library's own name and not the Python class name.
      borrow(ref)(zentrio::warning_category_name(category), message);
    } catch (py::error_already_set& e) {
      // An exception raised by the user's sink is reported through sys.unraisablehook and then
      // cleared, so the library thread that warned keeps running.
      e.discard_as_unraisable("zentrio warning sink");
    }
  };
}

// None becomes the empty path. A str is used as it is. Any object with __fspath__, such as
// pathlib.Path, is accepted, and the result of __fspath__ goes through str().
std::string path_arg(const py::object& o, const char* name) {
  if (o.is_none()) return {};
  if (py::isinstance<py::str>(o)) return o.cast<std::string>();
  if (py::hasattr(o, "__fspath__")) return py::str(o.attr("__fspath__")());
  throw zentrio::TypeError(std::string("parameter '") + name + "' must be a path text or None, not " + type_name(o));
}

// Only real bools pass this check. For example, autorefresh=1 raises "parameter 'autorefresh' must
// be <class 'bool'>, not int".
bool bool_arg(const py::object& o, const char* name) {
  if (!PyBool_Check(o.ptr())) {
    throw zentrio::TypeError(std::string("parameter '") + name + "' must be <class 'bool'>, not " + type_name(o));
  }
  return o.ptr() == Py_True;
}

// The defaults here match ZENTRIO_OPTION_ARGS. option_args overwrites every field anyway, so it is
// the macro's defaults that reach the constructors.
struct OptionArgs {
  py::object autorefresh = py::bool_(false), monitoring = py::bool_(false), syncoutputs = py::bool_(true),
             simulator = py::bool_(false), debug = py::bool_(true), shared_procimg = py::bool_(false),
             statistics = py::bool_(true);
  py::object procimg = py::str("/dev/Kavrin0"), configrsc = py::none(), replace_io_file = py::none();
  py::object warning_sink = py::none();
  int statistics_interval = 0;
  py::object statistics_file = py::none();
  std::optional<zentrio::Realtime> realtime;
};

// Checks the keywords in a fixed order, so the first bad one is the one reported. Path and sink
// keywords are converted here while the GIL is still held.
zentrio::Options make_options(const OptionArgs& a) {
  zentrio::Options o;
  o.autorefresh = bool_arg(a.autorefresh, "autorefresh");
  o.monitoring = bool_arg(a.monitoring, "monitoring");
  o.syncoutputs = bool_arg(a.syncoutputs, "syncoutputs");
  o.simulator = bool_arg(a.simulator, "simulator");
  o.shared_procimg = bool_arg(a.shared_procimg, "shared_procimg");
  o.statistics = bool_arg(a.statistics, "statistics");
  // debug takes a bool or an int. The bool test comes first, because True is an int as well.
  // debug=True sets `debug`, while debug=-1 sets `debug_level` to -1.
  if (PyBool_Check(a.debug.ptr())) {
    o.debug = a.debug.ptr() == Py_True;
  } else if (PyLong_Check(a.debug.ptr())) {
    o.debug_level = a.debug.cast<int>();
  } else {
    throw zentrio::TypeError("parameter 'debug' must be True/False or -1, 0, 1, not " + type_name(a.debug));
  }
  o.procimg = path_arg(a.procimg, "procimg");
  o.configrsc = path_arg(a.configrsc, "configrsc");
  o.replace_io_file = path_arg(a.replace_io_file, "replace_io_file");
  // Turns the sink into a WarningSink here, with the GIL held, because warning_sink() takes a
  // Python reference.
  o.warning_sink = warning_sink(a.warning_sink);
  o.statistics_interval = a.statistics_interval;
  o.statistics_file = path_arg(a.statistics_file, "statistics_file");
  // Without a realtime argument, the default of Options is kept.
  if (a.realtime) o.realtime = *a.realtime;
  return o;
}

// The keyword-only options shared by all four constructors. pybind11 pairs these names with the
// function's parameters by position, so their order must match option_args and the constructor
// lambdas. The first positional parameter of module_with_first comes before them.
#define ZENTRIO_OPTION_ARGS                                                                                       \
  py::kw_only(), "autorefresh"_a = false, "monitoring"_a = false, "syncoutputs"_a = true,                        \
      "procimg"_a = "/dev/Kavrin0", "configrsc"_a = py::none(), "simulator"_a = false, "debug"_a = true,         \
      "replace_io_file"_a = py::none(), "shared_procimg"_a = false, "warning_sink"_a = py::none(),               \
      "statistics"_a = true, "statistics_interval"_a = 0, "statistics_file"_a = py::none(),                      \
      "realtime"_a = py::none()

// Only bundles the arguments, checking none of them. make_options checks them.
OptionArgs option_args(py::object autorefresh, py::object monitoring, py::object syncoutputs, py::object procimg,
                       py::object configrsc, py::object simulator, py::object debug, py::object replace_io_file,
                       py::object shared_procimg, py::object sink, py::object statistics, int statistics_interval,
                       py::object statistics_file, std::optional<zentrio::Realtime> realtime) {
  OptionArgs a;
  a.autorefresh = std::move(autorefresh);
  a.monitoring = std::move(monitoring);
  a.syncoutputs = std::move(syncoutputs);
  a.procimg = std::move(procimg);
  a.configrsc = std::move(configrsc);
  a.simulator = std::move(simulator);
  a.debug = std::move(debug);
  a.replace_io_file = std::move(replace_io_file);
  a.shared_procimg = std::move(shared_procimg);
  a.warning_sink = std::move(sink);
  a.statistics = std::move(statistics);
  a.statistics_interval = statistics_interval;
  a.statistics_file = std::move(statistics_file);
  a.realtime = std::move(realtime);
  return a;
}

// Device arguments: a device object, a name or a position.
zentrio::DeviceArg device_arg(const py::object& o) {
  // None gives an empty DeviceArg, which the calls it is passed to treat as all devices, per their
  // docstrings.
  if (o.is_none()) return {};
  if (py::isinstance<zentrio::Device>(o)) return zentrio::DeviceArg(o.cast<zentrio::Device&>());
  if (py::isinstance<py::str>(o)) return zentrio::DeviceArg(o.cast<std::string>());
  // Bools are refused even though they are ints, so that True cannot select the device at position
  // 1.
  if (PyLong_Check(o.ptr()) && !PyBool_Check(o.ptr())) return zentrio::DeviceArg(o.cast<int>());
  throw zentrio::TypeError("device must be a device object, a name or a position, not " + type_name(o));
}

// Used for each item of a device selection. Bools are refused here too, for the same reason as in
// device_arg.
zentrio::DeviceKey device_key(const py::handle& o) {
  if (py::isinstance<py::str>(o)) return o.cast<std::string>();
  if (PyLong_Check(o.ptr()) && !PyBool_Check(o.ptr())) return o.cast<int>();
  throw zentrio::ValueError("device selection values must be positions (int) or names (str), not " + type_name(o));
}

// Only a list or tuple is split into items. A single str like "dio" stays one name and is not
// split into letters. Any other iterable, such as a set, reaches device_key as a whole and raises
// its ValueError.
std::vector<zentrio::DeviceKey> device_keys(const py::object& o) {
  std::vector<zentrio::DeviceKey> keys;
  if (py::isinstance<py::list>(o) || py::isinstance<py::tuple>(o)) {
    for (auto item : o) keys.push_back(device_key(item));
  } else {
    keys.push_back(device_key(o));
  }
  return keys;
}

// Accepts a host text, or a tuple of exactly two items: a str host and an int port. A tuple of
// three items, or one with the port given as a str, raises the TypeError.
zentrio::NetAddress net_address(const py::object& o) {
  if (py::isinstance<py::str>(o)) return zentrio::NetAddress(o.cast<std::string>());
  if (py::isinstance<py::tuple>(o) && py::len(o) == 2 && py::isinstance<py::str>(o[py::int_(0)]) &&
      PyLong_Check(py::object(o[py::int_(1)]).ptr())) {
    return zentrio::NetAddress(o[py::int_(0)].cast<std::string>(), o[py::int_(1)].cast<int>());
  }
  throw zentrio::TypeError("address must be a host text or a tuple (host text, port), not " + type_name(o));
}

// Module objects used after close() say so, instead of failing somewhere below.
void check_open(const zentrio::Zentrio& mod) {
  // Called before calls that reach the process image, so a closed object raises this one clear
  // RuntimeError.
  if (mod.closed()) throw zentrio::RuntimeError("the module object is closed (cleanup() or the end of its with block)");
}

// Exceptions

py::object zentrio_error, device_not_found, acl_exception, config_changed;

// Catch clauses are tried in order, so the three specific errors have to stay ahead of
// ZentrioError, the Python base class of all three. An exception that matches none of them leaves
// this function, and pybind11's own translators handle it.
void translate(std::exception_ptr p) {
  try {
    // A null exception pointer sets no Python error.
    if (p) std::rethrow_exception(p);
  } catch (const zentrio::DeviceNotFoundError& e) {
    PyErr_SetString(device_not_found.ptr(), e.what());
  } catch (const zentrio::AclException& e) {
    PyErr_SetString(acl_exception.ptr(), e.what());
  } catch (const zentrio::ConfigChanged& e) {
    PyErr_SetString(config_changed.ptr(), e.what());
  } catch (const zentrio::ZentrioError& e) {
    PyErr_SetString(zentrio_error.ptr(), e.what());
  } catch (const zentrio::NotImplementedError& e) {
    PyErr_SetString(PyExc_NotImplementedError, e.what());
  } catch (const zentrio::RuntimeError& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (const zentrio::ValueError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const zentrio::TypeError& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  } catch (const zentrio::IndexError& e) {
    PyErr_SetString(PyExc_IndexError, e.what());
  } catch (const zentrio::LookupError& e) {
    PyErr_SetString(PyExc_LookupError, e.what());
  }
}

using Release = py::call_guard<py::gil_scoped_release>;

// Several IOs read or written in one call: a cycle over many IOs pays the call
// into the module once instead of once per IO.
struct IOGroup {
  // Pointers into the module's IOs. They stay valid because `keep` holds the IOs' Python objects,
  // and those keep their module object alive.
  std::vector<zentrio::IOBase*> ios;
  py::list keep;  // the IOs' Python objects, which keep their module object alive
};

// Module objects end without the GIL: their destructor joins the library's threads,
// which may need it to let go of Python functions.
struct ReleasingDelete {
  // PyGILState_Check tells whether this thread holds the GIL. Releasing a GIL that the thread does
  // not hold would fail, so the else branch deletes directly. That happens after the interpreter
  // has ended, or on a thread without the GIL.
  void operator()(zentrio::Zentrio* mod) const {
    if (Py_IsInitialized() && PyGILState_Check()) {
      py::gil_scoped_release release;
      delete mod;
    } else {
      delete mod;
    }
  }
};
// The holder type of every module class. Python's last reference to a module object deletes it
// through ReleasingDelete.
template <class T>
using ModuleHolder = std::unique_ptr<T, ReleasingDelete>;

// Runs a loop with the GIL released; a Python error of the cycle function comes
// back with its traceback.
py::object run_cycleloop(zentrio::Zentrio& mod, const py::object& func, int cycletime, bool blocking,
                         std::optional<zentrio::Realtime> realtime) {
  // Each call builds a new PyCycle, so every loop gets its own tools wrapper and an empty `var`.
  check_open(mod);
  auto state = std::make_shared<PyCycle>();
  // The conversion touches Python objects, so it runs before the GIL is released.
  zentrio::CycleFunction f = cycle_function(func, state);
  {
    py::gil_scoped_release release;
    // A realtime argument applies to this loop only. Without one, the module object's own setting
    // is used.
    if (realtime) mod.cycleloop(f, cycletime, blocking, *realtime);
    else mod.cycleloop(f, cycletime, blocking);
  }
  // A non-blocking loop returns None at once. A blocking loop that ended through exit() has no
  // result and also returns None. Otherwise the object the function last returned comes back.
  if (!blocking || !state->result) return py::none();
  return borrow(state->result);
}

template <class Cls>
void bind_module_api(Cls& cls) {
  using Z = zentrio::Zentrio;
  // def_readonly returns the lists with reference_internal, so a kept mod.io or mod.device keeps
  // its module object alive.
  cls.def_readonly("device", &Z::device, "The device list: mod.device['dio'], mod.device[32] or mod.device.dio.")
      .def_readonly("io", &Z::io, "The IO list: mod.io['motor'] or mod.io.motor.")
      .def_readonly("exitsignal", &Z::exitsignal, "Event set whenever exit() is called.")
      .def_property_readonly("app", [](const Z& m) -> const zentrio::App& { return m.app(); })
      .def_property_readonly("talwin", &Z::talwin, py::return_value_policy::reference_internal,
                             "The base module of a known model, or None.")
      .def_property_readonly("configrsc", &Z::configrsc)
      .def_property_readonly("procimg", &Z::procimg)
      .def_property_readonly("replace_io_file", &Z::replace_io_file)
      .def_property_readonly("monitoring", &Z::monitoring)
      .def_property_readonly("simulator", &Z::simulator)
      .def_property_readonly("length", &Z::length, "End of the last device span in the process image.")
      .def_property_readonly("ioerrors", &Z::ioerrors, "Counted failed accesses to the process image.")
      .def_property_readonly("closed", &Z::closed, "cleanup() has run.")
      .def_property("maxioerrors", &Z::maxioerrors, &Z::set_maxioerrors,
                    "Failed accesses after which an error is raised; 0 for no limit.")
      .def_property(
          "debug", [](const Z& m) { return m.debug(); },
          [](Z& m, const py::object& v) {
            // As with the debug keyword, the bool test comes first. So debug=True reaches
            // set_debug(bool), and debug=-1 reaches set_debug(int).
            if (PyBool_Check(v.ptr())) m.set_debug(v.ptr() == Py_True);
            else if (PyLong_Check(v.ptr())) m.set_debug(v.cast<int>());
            else throw zentrio::TypeError("value must be True/False or -1, 0, 1, not " + type_name(v));
          },
          "Warning level: True every warning, False each distinct one once, -1 none.")
      .def_property("cycletime", &Z::cycletime, &Z::set_cycletime,
                    "Cycle time of the synchronisation in milliseconds (5 to 2000).")
      .def(
          "readprocimg", [](Z& m, const py::object& d) { check_open(m); auto a = device_arg(d); py::gil_scoped_release r; return m.readprocimg(a); },
          "device"_a = py::none(), "Reads the image into the inputs of all devices or of one; False on an I/O failure.")
      .def(
          "syncoutputs", [](Z& m, const py::object& d) { check_open(m); auto a = device_arg(d); py::gil_scoped_release r; return m.syncoutputs(a); },
          "device"_a = py::none(), "Reads the outputs of the image back into the buffers.")
      .def(
          "writeprocimg", [](Z& m, const py::object& d) { check_open(m); auto a = device_arg(d); py::gil_scoped_release r; return m.writeprocimg(a); },
          "device"_a = py::none(), "Writes the outputs into the image; False on an I/O failure.")
      .def(
          "setdefaultvalues", [](Z& m, const py::object& d) { check_open(m); auto a = device_arg(d); py::gil_scoped_release r; m.setdefaultvalues(a); },
          "device"_a = py::none(), "Sets every output to its default value (buffers only).")
      .def("resetioerrors", &Z::resetioerrors)
      .def("export_replaced_ios", &Z::export_replaced_ios, "filename"_a = "replace_ios.conf", Release())
      .def("autorefresh_all", [](Z& m) { check_open(m); py::gil_scoped_release r; m.autorefresh_all(); },
           "Puts every device under automatic synchronisation.")
      .def(
          "mainloop", [](Z& m, bool blocking) { check_open(m); py::gil_scoped_release r; m.mainloop(blocking); },
          "blocking"_a = true,
          "Runs the registered event functions on changes until exit(). An error of an event function ends the loop "
          "and is raised here.")
      .def("cycleloop", &run_cycleloop, "func"_a, "cycletime"_a = 50, "blocking"_a = true, "realtime"_a = py::none(),
           "Runs func(cycletools) once per cycle until it returns something other than None (returned here) or "
           "exit() was called (one last cycle with cycletools.last). An exception of func ends the loop and is "
           "raised here with its traceback. realtime: settings of this loop instead of the object's.")
      .def(
          "handlesignalend",
          [](Z& m, const py::object& cleanup) {
            // Left empty when cleanupfunc is None, and passed on empty.
            std::function<void()> f;
            if (!cleanup.is_none()) {
              // Checked here, so a bad cleanup function fails at registration rather than at the
              // signal.
              if (!PyCallable_Check(cleanup.ptr())) {
                throw zentrio::ValueError("registered function '" + py::repr(cleanup).cast<std::string>() +
                                          "' is not callable");
              }
              // The held reference keeps the cleanup function alive after the Python caller drops
              // it.
              PyRef ref = hold(cleanup);
              f = [ref] {
                // The library calls the cleanup function from its own code, with no GIL held, so
                // the call takes it first.
                py::gil_scoped_acquire gil;
                borrow(ref)();
              };
            }
            // The std::function is moved into the library, which now owns the held reference.
            m.handlesignalend(std::move(f));
          },
          "cleanupfunc"_a = py::none(),
          "SIGINT and SIGTERM end the loops cleanly: outputs written, cleanupfunc run between a last read and a last "
          "write.")
      .def("exit", &Z::exit, "full"_a = true, Release(), "Ends loops; with full also the synchronisation.")
      .def("cleanup", &Z::cleanup, Release(), "Ends everything and closes the process image.")
      .def_property_readonly("cycle_statistics", &Z::cycle_statistics, "Timing of the cycle function's runs.")
      .def_property_readonly("sync_statistics", &Z::sync_statistics, "Timing of the synchronisation passes.")
      .def("reset_statistics", &Z::reset_statistics)
      .def(
          "report_statistics",
          [](Z& m, int interval, const py::object& file) { m.report_statistics(interval, path_arg(file, "file")); },
          "interval"_a, "file"_a = py::none(),
          "Writes both statistics every interval milliseconds (0 stops) to the file, or as StatisticsReport "
          "warnings.")
      .def("__enter__", [](py::object self) { return self; })
      .def(
          "__exit__", [](Z& m, py::args) { py::gil_scoped_release r; m.cleanup(); return false; },
          "Leaving the with block calls cleanup().");
}

}  // namespace

// The constructor of a module object that takes one argument before the options (its device
// selection or its address), made into what the constructor wants by `convert`.
template <class Module, class Convert>
auto module_with_first(Convert convert) {
  // Makes the constructor for ZentrioSelected, ZentrioDriver and OrvoNetIO. Its parameters are
  // `first` followed by the option parameters, in the order of ZENTRIO_OPTION_ARGS.
  return [convert](py::object first, py::object autorefresh, py::object monitoring, py::object syncoutputs, py::object procimg,
                   py::object configrsc, py::object simulator, py::object debug, py::object replace_io_file,
                   py::object shared_procimg, py::object sink, py::object statistics, int statistics_interval,
                   py::object statistics_file, std::optional<zentrio::Realtime> realtime) {
    // Options are checked and converted while the GIL is held, because make_options reads Python
    // objects.
    zentrio::Options o = make_options(option_args(autorefresh, monitoring, syncoutputs, procimg, configrsc, simulator,
                                                  debug, replace_io_file, shared_procimg, sink, statistics,
                                                  statistics_interval, statistics_file, std::move(realtime)));
    // `first` is converted before the GIL is released. For example, [32, "dio"] becomes two
    // DeviceKeys, and a host text becomes a NetAddress.
    auto converted = convert(first);
    // The constructor runs without the GIL, so library threads it starts can take the GIL when
    // they need it.
    py::gil_scoped_release r;
    // Returned in ModuleHolder so that the object's later deletion releases the GIL as well.
    return ModuleHolder<Module>(new Module(std::move(converted), std::move(o)));
  };
}

PYBIND11_MODULE(zentrio, m) {
  m.doc() =
      "Zentrio: the IO library for control programs on Orvo controllers.\n\n"
      "    with zentrio.Zentrio(procimg='/tmp/procimg', configrsc='config.rsc', autorefresh=True) as mod:\n"
      "        def cycle(ct):\n"
      "            mod.io.motor.value = mod.io.start.value\n"
      "        mod.cycleloop(cycle, cycletime=20)\n";

  // Constants
  for (auto [name, value] : {std::pair{"OFF", zentrio::OFF}, {"GREEN", zentrio::GREEN}, {"RED", zentrio::RED},
                             {"ORANGE", zentrio::ORANGE}, {"BLUE", zentrio::BLUE}, {"CYAN", zentrio::CYAN},
                             {"MAGENTA", zentrio::MAGENTA}, {"WHITE", zentrio::WHITE}, {"RISING", zentrio::RISING},
                             {"FALLING", zentrio::FALLING}, {"BOTH", zentrio::BOTH}, {"INP", zentrio::INP},
                             {"OUT", zentrio::OUT}, {"MEM", zentrio::MEM}}) {
    // Each constant becomes a module attribute under its C++ name, for example zentrio.RISING.
    m.attr(name) = value;
  }
  m.attr("PROCESS_IMAGE_SIZE") = zentrio::PROCESS_IMAGE_SIZE;
  // The mapping from values to names comes from the library's consttostr.
  m.def("consttostr", &zentrio::consttostr, "value"_a, "Name of a constant ('RISING' for 31), '' for other values.");

  // Exceptions and warnings
  zentrio_error = py::exception<zentrio::ZentrioError>(m, "ZentrioError");
  // Passing zentrio_error as the base makes DeviceNotFoundError, and the two below it, subclasses
  // of ZentrioError. An `except ZentrioError` in Python therefore catches all four.
  device_not_found = py::exception<zentrio::DeviceNotFoundError>(m, "DeviceNotFoundError", zentrio_error.ptr());
  acl_exception = py::exception<zentrio::AclException>(m, "AclException", zentrio_error.ptr());
  config_changed = py::exception<zentrio::ConfigChanged>(m, "ConfigChanged", zentrio_error.ptr());
  // Without this translator, library exceptions would not reach Python as the classes chosen in
  // translate.
  py::register_exception_translator(&translate);
  // The four warning classes are looked up by these names in warn_python. ConfigurationWarning and
  // StatisticsReport derive from UserWarning. The other two derive from Python's RuntimeWarning
  // and DeprecationWarning, so the usual filters for those apply to them.
  m.attr("ConfigurationWarning") = py::handle(PyErr_NewException("zentrio.ConfigurationWarning", PyExc_UserWarning, nullptr));
  m.attr("ZentrioRuntimeWarning") = py::handle(PyErr_NewException("zentrio.ZentrioRuntimeWarning", PyExc_RuntimeWarning, nullptr));
  m.attr("ZentrioDeprecationWarning") =
      py::handle(PyErr_NewException("zentrio.ZentrioDeprecationWarning", PyExc_DeprecationWarning, nullptr));
  m.attr("StatisticsReport") = py::handle(PyErr_NewException("zentrio.StatisticsReport", PyExc_UserWarning, nullptr));

  // Events
  py::class_<zentrio::Event>(m, "Event", "A flag that threads can set, clear and wait for.")
      .def(py::init<>())
      .def("set", &zentrio::Event::set)
      .def("clear", &zentrio::Event::clear)
      .def("is_set", &zentrio::Event::is_set)
      .def(
          "wait",
          [](zentrio::Event& e, std::optional<double> timeout) {
            // Both waits run without the GIL, so other Python threads can set the event meanwhile.
            py::gil_scoped_release r;
            // With no timeout the wait has no limit and always ends with True.
            if (!timeout) {
              e.wait();
              return true;
            }
            // The timeout is in seconds and may be a fraction. 0.5 waits at most half a second,
            // and the result is False if the event was still not set.
            return e.wait_for(std::chrono::duration<double>(*timeout));
          },
          "timeout"_a = py::none(), "Waits until set (at most timeout seconds); True when set.");

  // Only as_thread event functions receive this object. It is passed with the reference policy, so
  // Python never owns it.
  py::class_<zentrio::EventCallback>(m, "EventCallback", "What an as_thread event function receives.")
      .def_readonly("ioname", &zentrio::EventCallback::ioname)
      .def_property_readonly("iovalue", [](const zentrio::EventCallback& c) { return to_py(c.iovalue); })
      .def_readonly("exit", &zentrio::EventCallback::exit, "Set when the function is to end.")
      .def("stop", &zentrio::EventCallback::stop);

  // Statistics and real-time settings
  py::class_<zentrio::TimeFigures>(m, "TimeFigures", "Smallest, mean and largest duration in milliseconds.")
      .def_readonly("min_ms", &zentrio::TimeFigures::min_ms)
      .def_readonly("mean_ms", &zentrio::TimeFigures::mean_ms)
      .def_readonly("max_ms", &zentrio::TimeFigures::max_ms);
  // Filled in by the library and only read from Python. str() gives the library's text form.
  py::class_<zentrio::CycleStatistics>(m, "CycleStatistics", "Timing of a cycle loop or of the synchronisation.")
      .def_readonly("cycles", &zentrio::CycleStatistics::cycles)
      .def_readonly("cycletime_ms", &zentrio::CycleStatistics::cycletime_ms)
      .def_readonly("cycle_time", &zentrio::CycleStatistics::cycle_time, "Start to start.")
      .def_readonly("exec_time", &zentrio::CycleStatistics::exec_time, "Run time of each cycle.")
      .def_readonly("lateness_stddev_ms", &zentrio::CycleStatistics::lateness_stddev_ms)
      .def_readonly("lateness_p99_ms", &zentrio::CycleStatistics::lateness_p99_ms)
      .def_readonly("lateness_max_ms", &zentrio::CycleStatistics::lateness_max_ms)
      .def_readonly("overruns", &zentrio::CycleStatistics::overruns, "Cycles that ran longer than the cycle time.")
      .def("__str__", &zentrio::CycleStatistics::text);

  // The scheduling kind of the Realtime settings.
  py::enum_<zentrio::Scheduling>(m, "Scheduling")
      .value("NORMAL", zentrio::Scheduling::Normal)
      .value("FIFO", zentrio::Scheduling::Fifo)
      .value("ROUND_ROBIN", zentrio::Scheduling::RoundRobin);
  // Realtime is either passed to a constructor or to cycleloop, or built from Python with keywords
  // only.
  py::class_<zentrio::Realtime>(m, "Realtime",
                                "Real-time settings of the cycle and synchronisation threads; a missing right is a "
                                "RuntimeError naming it, or with prefer=True a warning.")
      .def(py::init([](zentrio::Scheduling s, int priority, bool lock_memory, std::vector<int> cpus, bool prefer) {
             // The settings are built in field order: scheduling, priority, lock_memory, cpus,
             // prefer.
             return zentrio::Realtime{s, priority, lock_memory, std::move(cpus), prefer};
           }),
           py::kw_only(), "scheduling"_a = zentrio::Scheduling::Normal, "priority"_a = 0, "lock_memory"_a = false,
           "cpus"_a = std::vector<int>{}, "prefer"_a = false)
      .def_readwrite("scheduling", &zentrio::Realtime::scheduling)
      .def_readwrite("priority", &zentrio::Realtime::priority)
      .def_readwrite("lock_memory", &zentrio::Realtime::lock_memory)
      .def_readwrite("cpus", &zentrio::Realtime::cpus)
      .def_readwrite("prefer", &zentrio::Realtime::prefer);

  // The App's fields are exposed read-only.
  py::class_<zentrio::App>(m, "App")
      .def_readonly("name", &zentrio::App::name)
      .def_readonly("version", &zentrio::App::version)
      .def_readonly("language", &zentrio::App::language);

  // IOs
  py::class_<zentrio::IOBase>(m, "IOBase", "An input, output or memory value: a bit (bool) or bytes.")
      .def_property_readonly("name", &zentrio::IOBase::name)
      .def_property_readonly("bmk", &zentrio::IOBase::bmk)
      .def_property_readonly("type", &zentrio::IOBase::type, "INP, OUT or MEM.")
      .def_property_readonly("address", &zentrio::IOBase::address, "Absolute byte address in the image.")
      .def_property_readonly("length", &zentrio::IOBase::length)
      .def_property_readonly("byteorder", &zentrio::IOBase::byteorder)
      .def_property_readonly("defaultvalue", [](const zentrio::IOBase& io) { return to_py(io.defaultvalue()); })
      .def_property("export", &zentrio::IOBase::get_export, &zentrio::IOBase::set_export)
      .def_property(
          "value", [](const zentrio::IOBase& io) { return to_py(io.value()); },
          [](zentrio::IOBase& io, const py::object& v) { io.set_value(from_py(v, io_what(io))); },
          "The value (bool, int, float, bytes or str by the IO's kind); setting changes the buffer, the image "
          "follows with the next write or synchronisation.")
      .def("get_value", [](const zentrio::IOBase& io) { return to_py(io.value()); })
      .def("set_value", [](zentrio::IOBase& io, const py::object& v) { io.set_value(from_py(v, io_what(io))); }, "value"_a)
      .def("__call__",
           [](zentrio::IOBase& io, const py::object& v) -> py::object {
             // With no argument, or with None, the call reads the value. Writing None therefore
             // has to go through io.value or set_value.
             if (v.is_none()) return to_py(io.value());
             // A write through the call form returns None, unlike the read.
             io.set_value(from_py(v, io_what(io)));
             return py::none();
           },
           "value"_a = py::none())
      .def("__bool__", [](const zentrio::IOBase& io) { return static_cast<bool>(io); })
      .def("__repr__", [](const zentrio::IOBase& io) { return "<IO " + io.name() + " = " + io.value().repr() + ">"; })
      .def(
          "reg_event",
          [](zentrio::IOBase& io, const py::object& func, int delay, int edge, bool as_thread, bool prefire) {
            // as_thread picks which of event_function's tables is used, and is also passed on to
            // the library.
            io.reg_event(event_function(func, as_thread), delay, edge, as_thread, prefire);
          },
          "func"_a, "delay"_a = 0, "edge"_a = zentrio::BOTH, "as_thread"_a = false, "prefire"_a = false,
          "Calls func(ioname, value) in mainloop when the value changes (func(EventCallback) in a thread of its own "
          "with as_thread); delay in milliseconds restarts with each change.")
      .def(
          "reg_timerevent",
          [](zentrio::IOBase& io, const py::object& func, int delay, int edge, bool as_thread, bool prefire) {
            // This call registers exactly as reg_event does; only the library call differs. Here
            // `delay` has no default.
            io.reg_timerevent(event_function(func, as_thread), delay, edge, as_thread, prefire);
          },
          "func"_a, "delay"_a, "edge"_a = zentrio::BOTH, "as_thread"_a = false, "prefire"_a = false,
          "Like reg_event, but fires once after the delay whatever happens meanwhile.")
      .def(
          "unreg_event",
          [](zentrio::IOBase& io, const py::object& func, std::optional<int> edge) {
            // Without func, every registration of the IO is removed.
            if (func.is_none()) return io.unreg_event();
            // Both wrappers are looked up, or created, because the caller does not say whether
            // func was registered as a thread. A func that is not callable raises the ValueError
            // of event_function.
            for (bool threaded : {false, true}) {
              auto f = event_function(func, threaded);
              // With an edge, only the registrations of func for that edge are removed.
              if (edge) io.unreg_event(f, *edge);
              else io.unreg_event(f);
            }
          },
          "func"_a = py::none(), "edge"_a = py::none(), "Removes all registrations, those of func, or of func and edge.")
      .def(
          "wait",
          [](zentrio::IOBase& io, int edge, zentrio::Event* exitevent, const py::object& okvalue, int timeout) {
            // okvalue is converted while the GIL is held, and stays empty for None.
            std::optional<Value> ok;
            if (!okvalue.is_none()) ok = from_py(okvalue, io_what(io));
            // Waiting happens without the GIL, so the cycle or event threads that change the value
            // can run meanwhile.
            py::gil_scoped_release r;
            return io.wait(edge, exitevent, ok, timeout);
          },
          py::kw_only(), "edge"_a = zentrio::BOTH, "exitevent"_a = nullptr, "okvalue"_a = py::none(), "timeout"_a = 0,
          "Waits for a change: 0 changed, -1 already okvalue, 1 exitevent set, 2 timeout (ms), 100 exit().");

  // byteorder is redefined here with a setter, because on IOBase it is read-only.
  py::class_<zentrio::IntIO, zentrio::IOBase>(m, "IntIO", "An integer input or output.")
      .def_property("signed", &zentrio::IntIO::get_signed, &zentrio::IntIO::set_signed)
      .def_property("byteorder", &zentrio::IOBase::byteorder, &zentrio::IntIO::set_byteorder);
  // reset releases the GIL while the library works.
  py::class_<zentrio::IntIOCounter, zentrio::IntIO>(m, "IntIOCounter", "A counter input of a digital module.")
      .def("reset", &zentrio::IntIOCounter::reset, Release());
  // Only this class offers replace_io.
  py::class_<zentrio::IntIOReplaceable, zentrio::IntIO>(m, "IntIOReplaceable", "An IO of a gateway or virtual device.")
      .def(
          "replace_io",
          [](zentrio::IntIOReplaceable& io, const std::string& name, const std::string& frm, const std::string& bmk,
             int bit, const std::string& byteorder, const std::string& wordorder, const py::object& defaultvalue,
             std::optional<bool> exported, const py::object& event, int delay, int edge, bool as_thread)
              -> zentrio::StructIO& {
            // Each keyword is copied into ReplaceOptions. `export` arrives as `exported` and stays
            // empty when None.
            zentrio::ReplaceOptions o;
            o.bmk = bmk;
            o.bit = bit;
            o.byteorder = byteorder;
            o.wordorder = wordorder;
            // A defaultvalue of None becomes an empty Value. Other values are checked as io.value
            // is, named after the new IO.
            o.defaultvalue = from_py(defaultvalue, "io '" + name + "'");
            o.exported = exported;
            // An event is wrapped only when given. as_thread decides which kind of wrapper
            // event_function makes.
            if (!event.is_none()) o.event = event_function(event, as_thread);
            o.delay = delay;
            o.edge = edge;
            o.as_thread = as_thread;
            // The new StructIO comes back with reference_internal, which keeps the replaced IO's
            // Python object alive alongside it.
            return io.replace_io(name, frm, o);
          },
          py::return_value_policy::reference_internal, "name"_a, "frm"_a, py::kw_only(), "bmk"_a = "", "bit"_a = 0,
          "byteorder"_a = "", "wordorder"_a = "", "defaultvalue"_a = py::none(), "export"_a = py::none(),
          "event"_a = py::none(), "delay"_a = 0, "edge"_a = zentrio::BOTH, "as_thread"_a = false,
          "Replaces this IO by one of another format (struct letters c b B ? h H i I l L q Q e f d or COUNTs).");
  // The replaced IO exposes its struct format, signedness and word order, all read-only.
  py::class_<zentrio::StructIO, zentrio::IOBase>(m, "StructIO", "A replaced IO with a struct format.")
      .def_property_readonly("frm", &zentrio::StructIO::frm)
      .def_property_readonly("signed", &zentrio::StructIO::get_signed)
      .def_property_readonly("wordorder", &zentrio::StructIO::wordorder);
  // MemIO adds nothing to IOBase in Python.
  py::class_<zentrio::MemIO, zentrio::IOBase>(m, "MemIO", "A memory value: the configured setting.");
  // Only relay outputs expose switching_cycles, both in the bit form here and in the byte form
  // below.
  py::class_<zentrio::RelaisOutput, zentrio::IOBase>(m, "RelaisOutput", "A relay output configured as a bit.")
      .def_property_readonly("switching_cycles", &zentrio::RelaisOutput::get_switching_cycles);
  // The byte form derives from IntIO, so it also has `signed` and a settable `byteorder`.
  py::class_<zentrio::IntRelaisOutput, zentrio::IntIO>(m, "IntRelaisOutput", "Relay outputs configured as a byte.")
      .def_property_readonly("switching_cycles", &zentrio::IntRelaisOutput::get_switching_cycles);

  // Groups IOs so that their values are read and written in one Python call each.
  py::class_<IOGroup>(m, "IOGroup", "IOs read and written together: group.values is a tuple of their values.")
      .def(py::init([](const py::iterable& ios) {
             // Each item must be an IO object. Any other item fails the cast, and no group is
             // made.
             IOGroup g;
             for (auto item : ios) {
               g.ios.push_back(&item.cast<zentrio::IOBase&>());
               // The Python object is kept next to the raw pointer. That object is what keeps the
               // pointer valid.
               g.keep.append(item);
             }
             return g;
           }),
           "ios"_a)
      .def_property(
          "values",
          [](const IOGroup& g) {
            // The tuple follows the order given at construction. A group made of an empty iterable
            // gives ().
            py::tuple out(g.ios.size());
            for (std::size_t i = 0; i < g.ios.size(); ++i) out[i] = to_py(g.ios[i]->value());
            return out;
          },
          [](IOGroup& g, const py::sequence& values) {
            // The counts have to match. Example: a group of 3 IOs given 2 values raises "the group
            // has 3 ios, but 2 values were given".
            if (values.size() != g.ios.size()) {
              throw zentrio::ValueError("the group has " + std::to_string(g.ios.size()) + " ios, but " +
                                        std::to_string(values.size()) + " values were given");
            }
            // Values are set one at a time, in order. If the value for the second IO is refused,
            // the first IO already holds its new value.
            for (std::size_t i = 0; i < g.ios.size(); ++i) {
              g.ios[i]->set_value(from_py(values[i], io_what(*g.ios[i])));
            }
          },
          "The values in the group's order; setting takes one value per IO, checked as io.value is.")
      .def("__len__", [](const IOGroup& g) { return g.ios.size(); })
      .def("__iter__", [](const IOGroup& g) { return py::iter(g.keep); });

  // Lists
  py::class_<zentrio::IOList>(m, "IOList", "All IOs: by name (io['x'] or io.x) and by byte (io[12]).")
      .def(
          "__getitem__",
          [](py::object self, const py::object& key) -> py::object {
            // A str key gives one IO. An int key gives a list of the IOs at that byte address.
            // Both results keep the list alive through reference_internal.
            const auto& l = self.cast<const zentrio::IOList&>();
            if (py::isinstance<py::str>(key)) {
              return py::cast(&l[key.cast<std::string>()], py::return_value_policy::reference_internal, self);
            }
            if (PyLong_Check(key.ptr())) return io_refs(l[key.cast<int>()], self);
            throw zentrio::TypeError("io list keys are names (str) or byte addresses (int), not " + type_name(key));
          })
      .def(
          "__getattr__",
          [](const zentrio::IOList& l, const std::string& name) -> zentrio::IOBase& {
            // Python calls __getattr__ only after normal lookup has failed. So an IO whose name
            // matches a method or attribute of IOList is reachable only as io['name'].
            auto io = l.get(name);
            // Raising AttributeError, rather than a library error, keeps hasattr and getattr with
            // a default working.
            if (!io) throw py::attribute_error("can not find io '" + name + "'");
            return *io;
          },
          py::return_value_policy::reference_internal)
      .def("__setattr__",
           [](zentrio::IOList&, const std::string&, const py::object&) {
             // Any attribute assignment on the list is refused, so `io.motor = 1` cannot silently
             // replace the IO.
             throw py::attribute_error("direct assignment is not supported - use .value Attribute");
           })
      .def("__contains__",
           [](const zentrio::IOList& l, const py::object& key) {
             // Names are looked up as names and ints as byte addresses, and any other key type is
             // answered with False.
             if (py::isinstance<py::str>(key)) return l.contains(key.cast<std::string>());
             if (PyLong_Check(key.ptr())) return l.contains(key.cast<int>());
             return false;
           })
      .def("__len__", &zentrio::IOList::size)
      .def(
          "__iter__",
          [](py::object self) { return py::iter(io_refs(self.cast<const zentrio::IOList&>().all(), self)); })
      .def("__delitem__", [](zentrio::IOList& l, const std::string& name) { l.remove(name); });

  // Device objects are returned with reference_internal from the lists, so they keep their list
  // alive.
  py::class_<zentrio::Device>(m, "Device", "A configured module with its IOs.")
      .def_property_readonly("name", &zentrio::Device::name)
      .def_property_readonly("position", &zentrio::Device::position)
      .def_property_readonly("offset", &zentrio::Device::offset)
      .def_property_readonly("length", &zentrio::Device::length)
      .def_property_readonly("producttype", &zentrio::Device::producttype)
      .def_property_readonly("type", &zentrio::Device::type)
      .def_property_readonly("bmk", &zentrio::Device::bmk)
      .def_property_readonly("catalognr", &zentrio::Device::catalognr)
      .def_property_readonly("comment", &zentrio::Device::comment)
      .def_property_readonly("shared_procimg", &zentrio::Device::is_shared)
      .def_property_readonly("is_autorefresh", &zentrio::Device::is_autorefresh)
      .def("autorefresh", &zentrio::Device::autorefresh, "activate"_a = true, Release())
      .def("readprocimg", &zentrio::Device::readprocimg, Release())
      .def("writeprocimg", &zentrio::Device::writeprocimg, Release())
      .def("syncoutputs", &zentrio::Device::syncoutputs, Release())
      .def("setdefaultvalues", &zentrio::Device::setdefaultvalues)
      .def("get_inputs", [](py::object self, std::optional<bool> e) { return io_refs(self.cast<const zentrio::Device&>().get_inputs(e), self); },
           "export"_a = py::none())
      .def("get_outputs", [](py::object self, std::optional<bool> e) { return io_refs(self.cast<const zentrio::Device&>().get_outputs(e), self); },
           "export"_a = py::none())
      .def("get_memories", [](py::object self, std::optional<bool> e) { return io_refs(self.cast<const zentrio::Device&>().get_memories(e), self); },
           "export"_a = py::none())
      .def("get_allios", [](py::object self, std::optional<bool> e) { return io_refs(self.cast<const zentrio::Device&>().get_allios(e), self); },
           "export"_a = py::none())
      .def("__len__", &zentrio::Device::size)
      .def("__getitem__", &zentrio::Device::operator[], py::return_value_policy::reference_internal)
      .def("__repr__", [](const zentrio::Device& d) {
        // Example: "<Device dio position 32>".
        return "<Device " + d.name() + " position " + std::to_string(d.position()) + ">";
      });
  // Base adds nothing to Device in Python. The two subclasses below add the base module values.
  py::class_<zentrio::Base, zentrio::Device>(m, "Base", "A base module.");
  // errorlimit1 and errorlimit2 can be set; the other values here are read-only.
  py::class_<zentrio::ModularBase, zentrio::Base>(m, "ModularBase")
      .def_property_readonly("status", &zentrio::ModularBase::status)
      .def_property_readonly("temperature", &zentrio::ModularBase::temperature)
      .def_property_readonly("frequency", &zentrio::ModularBase::frequency)
      .def_property_readonly("iocycle", &zentrio::ModularBase::iocycle)
      .def_property("errorlimit1", &zentrio::ModularBase::errorlimit1, &zentrio::ModularBase::set_errorlimit1)
      .def_property("errorlimit2", &zentrio::ModularBase::errorlimit2, &zentrio::ModularBase::set_errorlimit2);
  // A1 and A2 can be read and set. wd_toggle is called directly, without releasing the GIL.
  py::class_<zentrio::Talwin, zentrio::ModularBase>(m, "Talwin")
      .def_property("A1", &zentrio::Talwin::A1, &zentrio::Talwin::set_A1)
      .def_property("A2", &zentrio::Talwin::A2, &zentrio::Talwin::set_A2)
      .def("wd_toggle", &zentrio::Talwin::wd_toggle);

  py::class_<zentrio::DeviceList>(m, "DeviceList", "The devices: by name, by position, or as attributes.")
      .def(
          "__getitem__",
          [](const zentrio::DeviceList& l, const py::object& key) -> zentrio::Device& {
            // A str key is looked up as a name and an int key as a position. Failing lookups raise
            // whatever the library's operator[] raises.
            if (py::isinstance<py::str>(key)) return l[key.cast<std::string>()];
            if (PyLong_Check(key.ptr())) return l[key.cast<int>()];
            throw zentrio::TypeError("device keys are names (str) or positions (int), not " + type_name(key));
          },
          py::return_value_policy::reference_internal)
      .def(
          "__getattr__",
          [](const zentrio::DeviceList& l, const std::string& name) -> zentrio::Device& {
            // Like the IO list, only names that normal attribute lookup does not find reach this
            // function.
            auto d = l.get(name);
            if (!d) throw py::attribute_error("can not find device '" + name + "'");
            return *d;
          },
          py::return_value_policy::reference_internal)
      .def("__contains__",
           [](const zentrio::DeviceList& l, const py::object& key) {
             if (py::isinstance<py::str>(key)) return l.contains(key.cast<std::string>());
             if (PyLong_Check(key.ptr())) return l.contains(key.cast<int>());
             // A device object is also accepted as a key, besides names and positions.
             if (py::isinstance<zentrio::Device>(key)) return l.contains(key.cast<zentrio::Device&>());
             return false;
           })
      .def("__len__", &zentrio::DeviceList::size)
      .def(
          "__iter__",
          [](py::object self) {
            // Iteration walks a list built when iteration starts, not the live device list. Each
            // device object keeps the DeviceList alive.
            py::list out;
            for (const auto& d : self.cast<const zentrio::DeviceList&>().all()) {
              out.append(py::cast(d.get(), py::return_value_policy::reference_internal, self));
            }
            return py::iter(out);
          });

  // Cycle tools
  py::class_<zentrio::Cycletools>(m, "Cycletools", py::dynamic_attr(),
                                  "What the cycle function receives every cycle; var is a namespace of its own.")
      .def_readonly("first", &zentrio::Cycletools::first)
      .def_readonly("last", &zentrio::Cycletools::last)
      .def_readonly("flag1c", &zentrio::Cycletools::flag1c)
      .def_readonly("flag5c", &zentrio::Cycletools::flag5c)
      .def_readonly("flag10c", &zentrio::Cycletools::flag10c)
      .def_readonly("flag15c", &zentrio::Cycletools::flag15c)
      .def_readonly("flag20c", &zentrio::Cycletools::flag20c)
      .def_readonly("flank5c", &zentrio::Cycletools::flank5c)
      .def_readonly("flank10c", &zentrio::Cycletools::flank10c)
      .def_readonly("flank15c", &zentrio::Cycletools::flank15c)
      .def_readonly("flank20c", &zentrio::Cycletools::flank20c)
      .def_property_readonly("io", [](zentrio::Cycletools& t) -> zentrio::IOList& { return t.io; },
                             py::return_value_policy::reference)
      .def_property_readonly("device", [](zentrio::Cycletools& t) -> zentrio::DeviceList& { return t.device; },
                             py::return_value_policy::reference)
      .def_property_readonly("talwin", [](zentrio::Cycletools& t) { return t.talwin; },
                             py::return_value_policy::reference)
      .def_property_readonly("runtime", &zentrio::Cycletools::runtime, "Milliseconds since this run began.")
      .def_property_readonly("cycletime", &zentrio::Cycletools::cycletime)
      .def_property_readonly("statistics", &zentrio::Cycletools::statistics)
      .def("reset_statistics", &zentrio::Cycletools::reset_statistics)
      .def("changed", &zentrio::Cycletools::changed, "io"_a, "edge"_a = zentrio::BOTH,
           "Whether io changed since the end of the previous cycle (False the first time it is asked).")
      .def("set_ton", &zentrio::Cycletools::set_ton, "name"_a, "milliseconds"_a)
      .def("set_tonc", &zentrio::Cycletools::set_tonc, "name"_a, "cycles"_a)
      .def("get_ton", &zentrio::Cycletools::get_ton, "name"_a)
      .def("get_tonc", &zentrio::Cycletools::get_tonc, "name"_a)
      .def("set_tof", &zentrio::Cycletools::set_tof, "name"_a, "milliseconds"_a)
      .def("set_tofc", &zentrio::Cycletools::set_tofc, "name"_a, "cycles"_a)
      .def("get_tof", &zentrio::Cycletools::get_tof, "name"_a)
      .def("get_tofc", &zentrio::Cycletools::get_tofc, "name"_a)
      .def("set_tp", &zentrio::Cycletools::set_tp, "name"_a, "milliseconds"_a)
      .def("set_tpc", &zentrio::Cycletools::set_tpc, "name"_a, "cycles"_a)
      .def("get_tp", &zentrio::Cycletools::get_tp, "name"_a)
      .def("get_tpc", &zentrio::Cycletools::get_tpc, "name"_a);

  // Module objects
  py::class_<zentrio::Zentrio, ModuleHolder<zentrio::Zentrio>> zen(m, "Zentrio",
                                   "The module object: reads the Lumexa file, opens the process image and builds "
                                   "devices and IOs. Use it in a with block, which calls cleanup() at its end.");
  // The plain module object takes only the keyword options. Argument checks run with the GIL held,
  // and construction runs without it.
  zen.def(py::init([](py::object autorefresh, py::object monitoring, py::object syncoutputs, py::object procimg,
                      py::object configrsc, py::object simulator, py::object debug, py::object replace_io_file,
                      py::object shared_procimg, py::object sink, py::object statistics, int statistics_interval,
                      py::object statistics_file, std::optional<zentrio::Realtime> realtime) {
            zentrio::Options o = make_options(option_args(
                autorefresh, monitoring, syncoutputs, procimg, configrsc, simulator, debug, replace_io_file,
                shared_procimg, sink, statistics, statistics_interval, statistics_file, std::move(realtime)));
            py::gil_scoped_release r;
            return ModuleHolder<zentrio::Zentrio>(new zentrio::Zentrio(std::move(o)));
          }),
          ZENTRIO_OPTION_ARGS);
  // The same module API is bound onto this class. The subclasses below inherit it from here.
  bind_module_api(zen);

  // deviceselection is a single position or name, or a list or tuple of them. Example: [32,
  // "dio"].
  py::class_<zentrio::ZentrioSelected, zentrio::Zentrio, ModuleHolder<zentrio::ZentrioSelected>>(m, "ZentrioSelected",
                                                          "A module object of only the selected devices.")
      .def(py::init(module_with_first<zentrio::ZentrioSelected>([](py::object o) { return device_keys(o); })),
           "deviceselection"_a, ZENTRIO_OPTION_ARGS);

  // virtdev is converted the same way as a device selection.
  py::class_<zentrio::ZentrioDriver, zentrio::ZentrioSelected, ModuleHolder<zentrio::ZentrioDriver>>(
      m, "ZentrioDriver", "For driver programs: the given virtual devices with inputs and outputs swapped.")
      .def(py::init(module_with_first<zentrio::ZentrioDriver>([](py::object o) { return device_keys(o); })),
           "virtdev"_a, ZENTRIO_OPTION_ARGS);

  // The address is converted by net_address. disconnect releases the GIL, and so do both net_
  // default value calls, after converting their device argument.
  py::class_<zentrio::OrvoNetIO, zentrio::Zentrio, ModuleHolder<zentrio::OrvoNetIO>>(
      m, "OrvoNetIO", "The module object over the network: address is a host (port 55234) or (host, port).")
      .def(py::init(module_with_first<zentrio::OrvoNetIO>([](py::object o) { return net_address(o); })),
           "address"_a, ZENTRIO_OPTION_ARGS)
      .def("disconnect", &zentrio::OrvoNetIO::disconnect, Release())
      .def(
          "net_setdefaultvalues",
          [](zentrio::OrvoNetIO& n, const py::object& d) { auto a = device_arg(d); py::gil_scoped_release r; n.net_setdefaultvalues(a); },
          "device"_a = py::none())
      .def(
          "net_cleardefaultvalues",
          [](zentrio::OrvoNetIO& n, const py::object& d) { auto a = device_arg(d); py::gil_scoped_release r; n.net_cleardefaultvalues(a); },
          "device"_a = py::none())
      .def_property_readonly("config_changed", &zentrio::OrvoNetIO::config_changed)
      .def_property_readonly("reconnecting", &zentrio::OrvoNetIO::reconnecting);
}
