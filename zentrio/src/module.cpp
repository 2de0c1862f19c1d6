/*
 * Builds the module object from a Lumexa configuration and moves data between its devices and the
 * process image. Construction runs init and then configure, which loads the JSON, creates devices
 * in offset order and registers them with device and io; the Deferred constructor runs only init.
 * readprocimg, syncoutputs and writeprocimg copy between each device's buffer and the image
 * through the shared ModuleState, under per-device locks. exit and cleanup run end-of-life jobs
 * chosen by bits of exit_level. The scope types bracket a block with one read and one write.
 */
#include "zentrio/module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "module_state.h"
#include "realtime.h"
#include "text.h"
#include "zentrio/brevan45.h"
#include "zentrio/errors.h"
#include "zentrio/gateway.h"
#include "zentrio/io_modules.h"
#include "zentrio/mirlo.h"
#include "zentrio/product.h"
#include "zentrio/quessa.h"
#include "zentrio/talwin.h"

namespace zentrio {

using detail::fmt;

namespace detail {
// Gives detail code access to the module's private state.
ModuleState& state_of(const Zentrio& mod) { return *mod.st_; }
}  // namespace detail

namespace {

constexpr int IMAGE = static_cast<int>(PROCESS_IMAGE_SIZE);
// Where users find the configuration tool of the controller.
constexpr const char* LUMEXA_WEB_PAGE = "http://orvotron/";
const std::string LUMEXA_UNREADABLE =
    std::string("can not read Lumexa configuration - check your hardware configuration ") + LUMEXA_WEB_PAGE;
constexpr const char* TOO_LARGE = "file is too large";
// 64 << 20 bytes, that is 64 MiB, applies both to the size reported by stat and to the bytes
// actually read.
constexpr std::size_t MAX_FILE_SIZE = 64u << 20;
// Beyond the image, but small enough for offset plus byte address to stay exact.
constexpr double MAX_DEVICE_OFFSET = 1 << 24;

bool readable_file(const std::string& path) {
  struct stat st {};
  // True only for an existing path that is not a directory and that access() reports readable.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Reads a whole file; none on failure.
std::optional<std::string> slurp(const std::string& path, std::string& reason) {
  struct stat st {};
  // Regular files are refused up front by their stat size. Pipes and other special files are
  // limited by the running count in the read loop instead.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > MAX_FILE_SIZE) {
    reason = TOO_LARGE;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string data;
  char buf[65536];
  // The last short read fails but still has gcount() > 0, so its bytes are appended before the
  // loop ends. Example: a 100000-byte file is read as 65536 bytes, then 34464 bytes, then stops on
  // a gcount of 0.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.append(buf, static_cast<std::size_t>(in.gcount()));
    if (data.size() > MAX_FILE_SIZE) {
      reason = TOO_LARGE;
      return std::nullopt;
    }
  }
  // bad() separates a real read failure from the normal end-of-file state that ends the loop.
  if (in.bad()) {
    reason = "read error";
    return std::nullopt;
  }
  return data;
}

std::string json_text(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// The type filter applies first, and empty values then accept every entry of that type. With
// other_device_key, that key's text is compared with the string keys only, so int keys never
// match. Otherwise a string key matches the name and an int key matches the position. Example:
// values {"dio", 5} match an entry named dio or on position 5, and an "adap." position never
// matches.
bool selected(const DevSelect& sel, const nlohmann::json& entry) {
  if (!sel.type.empty()) {
    auto t = entry.find("type");
    if (t == entry.end() || !t->is_string() || t->get<std::string>() != sel.type) return false;
  }
  if (sel.values.empty()) return true;
  if (!sel.other_device_key.empty()) {
    auto v = entry.find(sel.other_device_key);
    if (v == entry.end()) return false;
    std::string text = json_text(*v);
    return std::any_of(sel.values.begin(), sel.values.end(), [&](const DeviceKey& k) {
      auto* s = std::get_if<std::string>(&k);
      return s && *s == text;
    });
  }
  auto name = entry.find("name");
  auto pos = entry.find("position");
  std::optional<long long> position;
  if (pos != entry.end() && !(pos->is_string() && pos->get<std::string>() == "adap.")) position = detail::json_int(*pos);
  return std::any_of(sel.values.begin(), sel.values.end(), [&](const DeviceKey& k) {
    if (auto* s = std::get_if<std::string>(&k)) return name != entry.end() && name->is_string() && name->get<std::string>() == *s;
    return position && *position == std::get<int>(k);
  });
}

// known_base is true only for recognised base product types. An unknown base becomes a plain Base
// and an unknown left/right module a plain Device. Any other device type gives nullptr, which the
// caller skips.
std::shared_ptr<Device> create_device(Zentrio& mod, const detail::DeviceEntry& e, bool& known_base) {
  known_base = false;
  if (e.type == DeviceType::BASE) {
    known_base = true;
    switch (e.producttype) {
      case ProductType::ORVO_TALWIN: return std::make_shared<Talwin>(mod, e);
      case ProductType::ORVO_BREVAN: return std::make_shared<Brevan>(mod, e);
      case ProductType::ORVO_BREVAN_4: return std::make_shared<Brevan4>(mod, e);
      case ProductType::ORVO_BREVAN_5: return std::make_shared<Brevan5>(mod, e);
      case ProductType::ORVO_MIRLO: return std::make_shared<Mirlo>(mod, e);
      case ProductType::ORVO_QUESSA: return std::make_shared<Quessa>(mod, e);
      default: known_base = false; return std::make_shared<Base>(mod, e);
    }
  }
  if (e.type == DeviceType::LEFT_RIGHT) {
    switch (e.producttype) {
      case ProductType::TRASK:
      case ProductType::VEMO:
      case ProductType::SAFFE: return std::make_shared<TraskModule>(mod, e);
      case ProductType::FENJO: return std::make_shared<FenjoModule>(mod, e);
      default: return std::make_shared<Device>(mod, e);
    }
  }
  if (e.type == DeviceType::VIRTUAL) return std::make_shared<Virtual>(mod, e);
  if (e.type == DeviceType::EDGE) return std::make_shared<Gateway>(mod, e);
  return nullptr;
}

}  // namespace

// Construction

Zentrio::Zentrio(Options options) : device(*this), io(*this), st_(std::make_unique<detail::ModuleState>(*this)) {
  init(std::move(options));
  configure();
}

Zentrio::Zentrio(Options options, DevSelect selection)
    : device(*this), io(*this), st_(std::make_unique<detail::ModuleState>(*this)) {
  init(std::move(options));
  // The selection must be set before configure, which filters the Devices entries by it.
  st_->selection = std::move(selection);
  st_->selecting = true;
  configure();
}

Zentrio::Zentrio(Options options, Deferred)
    : device(*this), io(*this), st_(std::make_unique<detail::ModuleState>(*this)) {
  // Only init runs here, so no configuration is loaded and no device is created.
  init(std::move(options));
}

// The debug flag gives level 0 or 1, and an explicit debug_level from -1 to 1 overrides it. A
// nonzero statistics interval starts the reporter right away.
void Zentrio::init(Options options) {
  st_->opts = std::move(options);
  st_->configrsc = st_->opts.configrsc;
  st_->debug_level = st_->opts.debug ? 1 : 0;
  if (auto level = st_->opts.debug_level) {
    if (*level < -1 || *level > 1) throw ValueError("value must be True/False or -1, 0, 1");
    st_->debug_level = *level;
  }
  init_realtime();
  if (st_->opts.statistics_interval != 0) report_statistics(st_->opts.statistics_interval, st_->opts.statistics_file);
}

void Zentrio::init_realtime() {
  Realtime rt = st_->opts.realtime;
  detail::validate_realtime(rt);
  auto warn = [this](const std::string& text) { st_->warn(WarningCategory::Runtime, text); };
  // What the process may not do is refused (or told, with prefer) once, here.
  if (!detail::check_scheduling_right(rt, warn)) rt.scheduling = Scheduling::Normal, rt.priority = 0;
  if (!detail::apply_memory_lock(rt, warn)) rt.lock_memory = false;
  std::lock_guard<std::mutex> lk(st_->rt_lock);
  st_->realtime = std::move(rt);
}

CycleStatistics Zentrio::cycle_statistics() const { return st_->cycle_stats.snapshot(); }
CycleStatistics Zentrio::sync_statistics() const { return st_->sync_stats.snapshot(); }

void Zentrio::reset_statistics() {
  st_->cycle_stats.reset();
  st_->sync_stats.reset();
}

// Any running reporter is stopped first, so a new call replaces it and an interval of 0 only stops
// it. Lines go to the configured warning sink, to stderr, or to a file whose write errors become
// Runtime warnings. A statistic appears only after it has counted at least one cycle.
void Zentrio::report_statistics(int interval_ms, const std::string& file) {
  auto& st = *st_;
  if (interval_ms < 0) throw ValueError("statistics interval must be 0 or a positive number of milliseconds");
  st.reporter.stop();
  if (interval_ms == 0) return;
  detail::StatsReporter::Sink sink;
  if (file.empty()) {
    // The lambdas hold st by reference; the destructor stops the reporter first, before st goes
    // away.
    sink = [&st](const std::string& line) {
      if (st.opts.warning_sink) {
        st.opts.warning_sink(WarningCategory::Statistics, line);
      } else {
        stderr_warning_sink(WarningCategory::Statistics, line);
      }
    };
  } else {
    sink = detail::file_sink(file, [&st](const std::string& text) { st.warn(WarningCategory::Runtime, text); });
  }
  auto lines = [&st] {
    std::vector<std::string> out;
    if (auto c = st.cycle_stats.snapshot(); c.cycles > 0) out.push_back("cycle loop: " + c.text());
    if (auto s = st.sync_stats.snapshot(); s.cycles > 0) out.push_back("synchronisation: " + s.text());
    return out;
  };
  st.reporter.start(std::chrono::milliseconds(interval_ms), std::move(lines), std::move(sink));
}

// Teardown order: stop the reporter, run a full exit while swallowing errors, and join the loop
// thread unless the destructor runs on that thread. Then stop signal watching, shut down the
// writer, stop the device threads and close the handle last.
Zentrio::~Zentrio() {
  st_->reporter.stop();
  try {
    exit(true);
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; the image keeps its last state.
  }
  {
    std::lock_guard<std::mutex> lk(st_->loop_lock);
    if (st_->loop_thread.joinable() && st_->loop_thread.get_id() != std::this_thread::get_id()) {
      st_->loop_thread.join();
    }
  }
  stop_signal_watch();
  st_->writer.shutdown();
  std::vector<std::shared_ptr<Device>> devices;
  {
    std::lock_guard<std::mutex> lk(st_->keep_lock);
    // The list is copied under keep_lock so that stop_threads runs without holding that lock.
    devices = st_->keep_devices;
  }
  for (auto& d : devices) detail::DeviceAccess::stop_threads(*d);
  std::lock_guard<std::mutex> lk(st_->handle_lock);
  if (st_->handle) st_->handle->close();
}

// A configured loader wins. Otherwise a given path must be readable; without one, the first
// readable entry of LUMEXA_SEARCH_PATHS is chosen and stored in configrsc. An oversized file gets
// its own message, and every other read failure gets the general one.
nlohmann::json Zentrio::get_jconfigrsc() {
  auto& st = *st_;
  if (st.config_loader) return st.config_loader();
  if (!st.configrsc.empty()) {
    if (!readable_file(st.configrsc)) throw RuntimeError(fmt("can not access lumexa configuration at {0}", st.configrsc));
  } else {
    for (const char* path : LUMEXA_SEARCH_PATHS) {
      if (readable_file(path)) {
        st.configrsc = path;
        break;
      }
    }
    if (st.configrsc.empty()) {
      std::vector<std::string> paths(std::begin(LUMEXA_SEARCH_PATHS), std::end(LUMEXA_SEARCH_PATHS));
      throw RuntimeError(fmt("can not access known lumexa configurations at {0} - use 'configrsc' parameter so specify location",
                             detail::join(paths, ", ")));
    }
  }
  std::string reason;
  auto text = slurp(st.configrsc, reason);
  if (!text) {
    if (reason == TOO_LARGE) {
      throw RuntimeError(fmt("can not read Lumexa configuration at {0} - the file is too large (more than {1} bytes)",
                             st.configrsc, MAX_FILE_SIZE));
    }
    throw RuntimeError(LUMEXA_UNREADABLE);
  }
  return detail::parse_lumexa_text(*text);
}

// The layout is taken out of App before configure(config) and set afterwards, because
// configure(config) replaces st.app with App::from_json and would drop it otherwise.
void Zentrio::configure() {
  nlohmann::json config = get_jconfigrsc();
  // The tool's layout can be most of a file: it moves into the App record instead of being copied.
  nlohmann::json layout;
  if (config.is_object()) {
    auto app = config.find("App");
    if (app != config.end() && app->is_object()) {
      auto found = app->find("layout");
      if (found != app->end()) {
        layout = std::move(*found);
        app->erase(found);
      }
    }
  }
  configure(config);
  if (!layout.is_null()) st_->app.layout = std::move(layout);
}

void Zentrio::configure(const nlohmann::json& config) {
  auto& st = *st_;
  // The process image handle is opened only once, on the first configure; a character device means
  // a real controller.
  if (!st.handle) {
    auto handle = std::make_unique<detail::FileHandle>(st.opts.procimg);
    st.on_controller = handle->is_char_device();
    st.handle = std::move(handle);
  }
  if (!config.is_object()) throw TypeError("lumexa configuration must be a JSON object");
  for (const char* key : {"App", "Devices", "Summary"}) {
    if (!config.contains(key)) throw LookupError(fmt("lumexa configuration lacks key '{0}'", key));
  }
  st.app = App::from_json(config["App"]);
  const auto& devices = config["Devices"];
  if (!devices.is_array()) throw TypeError("key 'Devices' in lumexa configuration must be a list");
  Summary summary = Summary::from_json(config["Summary"]);

  // Choose the entries and take them in process-image order.
  std::vector<std::pair<double, const nlohmann::json*>> entries;
  // Every entry must be an object, even one the selection would skip, because that check runs
  // before selection. Offsets are kept as doubles so that invalid values can be warned about
  // below.
  for (const auto& entry : devices) {
    if (!entry.is_object()) throw TypeError("entries of 'Devices' in lumexa configuration must be objects");
    if (st.selecting && !selected(st.selection, entry)) continue;
    auto off = entry.find("offset");
    std::string name = entry.contains("name") ? json_text(entry["name"]) : std::string("?");
    if (off == entry.end()) throw LookupError(fmt("device '{0}' in lumexa configuration lacks key 'offset'", name));
    if (!off->is_number()) throw TypeError(fmt("key 'offset' of device '{0}' in lumexa configuration must be a number", name));
    entries.emplace_back(off->get<double>(), &entry);
  }
  // Stable sort: entries with equal offsets keep their order from the file.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  st.length = 0;
  std::vector<std::string> name_order;
  std::map<std::string, std::vector<int>> positions_of;
  for (const auto& [offset, entry] : entries) {
    const nlohmann::json& e = *entry;
    auto pos_it = e.find("position");
    std::string name = e.contains("name") ? json_text(e["name"]) : std::string("?");
    if (pos_it == e.end()) throw LookupError(fmt("device '{0}' in lumexa configuration lacks key 'position'", name));
    // A fractional or non-finite offset only warns and skips the device, while a whole offset out
    // of range throws below.
    if (!std::isfinite(offset) || offset != std::floor(offset)) {
      st.warn(WarningCategory::Configuration,
              fmt("Offset value {0} of device {1} on position {2} is invalid. This device and all IOs are ignored.",
                  e["offset"].dump(), name, json_text(*pos_it)));
      continue;
    }
    // A whole offset outside the image fails like the IOs it would place there;
    // far-off values fail here before they overflow the byte arithmetic.
    if (offset < 0 || offset > MAX_DEVICE_OFFSET) {
      // The clamp keeps the cast to long long defined. Example: -3 reports byte '-3', and 1e20
      // reports 9e15.
      throw IndexError(fmt("byte '{0}' does not exist", static_cast<long long>(std::clamp(offset, -9.0e15, 9.0e15))));
    }
    int position;
    // Each "adap." device gets the first free position from 64 upward; devices registered earlier
    // in this loop already count. Example: with 64 and 65 taken, it gets 66.
    if (pos_it->is_string() && pos_it->get<std::string>() == "adap.") {
      position = 64;
      while (device.contains(position)) ++position;
    } else {
      auto p = detail::json_int(*pos_it);
      if (!p || *p < 0 || *p > 255) {
        throw ValueError(fmt("position of device '{0}' in lumexa configuration must be 0 to 255 or 'adap.', not {1}", name,
                             json_text(*pos_it)));
      }
      position = static_cast<int>(*p);
    }
    detail::DeviceEntry de = detail::parse_device_entry(e, static_cast<int>(offset), position);
    bool known_base = false;
    auto dev = create_device(*this, de, known_base);
    if (!dev) {
      if (de.type != DeviceType::RIGHT) {
        st.warn(WarningCategory::Configuration, fmt("device type '{0}' on position {1} unknown", de.type, position));
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> lk(st.keep_lock);
      st.keep_devices.push_back(dev);
    }
    detail::DeviceAccess::init(*dev, de);
    // length runs to the end of the furthest device, but overlapping devices still add their full
    // length. Example: offset 0 length 10, then offset 5 length 3, gives 13. The result is capped
    // at the image size after the loop.
    if (st.length < dev->offset()) st.length = dev->offset();
    st.length += dev->length();
    // name_order keeps each name's first appearance, so duplicate warnings follow file order.
    if (!positions_of.count(de.name)) name_order.push_back(de.name);
    positions_of[de.name].push_back(position);
    detail::DeviceAccess::set_shared(*dev, st.opts.shared_procimg);
    device.register_device(dev);
    // With several known base modules, the last one registered becomes talwin.
    if (known_base) st.talwin = static_cast<Base*>(dev.get());
  }
  st.length = std::min(st.length, IMAGE);

  for (const auto& name : name_order) {
    const auto& positions = positions_of[name];
    if (positions.size() < 2) continue;
    // A duplicated name is dropped from name lookup, and the warning lists its positions, for
    // example 2|5.
    device.remove_name(name);
    std::vector<std::string> texts;
    for (int p : positions) texts.push_back(std::to_string(p));
    st.warn(WarningCategory::Configuration,
            fmt("equal device name '{0}' in lumexa configuration. you can access this devices by position number "
                ".device[{1}] only!",
                name, detail::join(texts, "|")));
  }

  // When a device cycle time is set, the refresh period becomes 20 with more than one hardware
  // thread, else 40.
  if (st.device_cycle_time) st.writer.set_refresh(std::thread::hardware_concurrency() > 1 ? 20 : 40);

  // syncoutputs fills the output buffers from the image, so the first write keeps the outputs as
  // they are.
  if (st.opts.syncoutputs) syncoutputs();

  if (auto* talwin = dynamic_cast<Talwin*>(st.talwin.load()); talwin && !st.monitoring() && !st.simulator()) {
    // Error limits start at their configured defaults.
    for (int limit : {talwin->layout().errorlimit1, talwin->layout().errorlimit2}) {
      if (limit < 0) continue;
      auto entry = io[talwin->offset() + limit];
      if (entry.size() == 1 && entry[0]->type() == OUT) entry[0]->set_value(entry[0]->defaultvalue());
    }
    writeprocimg(*talwin);
  }

  // Replacement IOs are imported after all devices exist, autorefresh starts after that, and the
  // summary is stored last.
  import_replace_io();
  if (st.opts.autorefresh) autorefresh_all();
  st.summary = summary;
}

// Selecting variants

ZentrioSelected::ZentrioSelected(DevSelect selection, Options options) : Zentrio(std::move(options), selection) {
  detail::check_selection(*this);
}

// Zero matching devices always fails. For selection by name or position, the device count must
// equal the number of keys, so an unmatched or repeated key fails. Example: keys {1, 2} with only
// position 1 present gives the ALL error.
void detail::check_selection(const Zentrio& mod) {
  const auto& st = detail::state_of(mod);
  const DevSelect& sel = st.selection;
  const auto& device = mod.device;
  if (device.size() == 0) {
    throw DeviceNotFoundError(sel.type.empty() ? std::string("could not find ANY given devices in config")
                                               : fmt("could not find ANY given {0} devices in config", sel.type));
  }
  if (sel.other_device_key.empty() && device.size() != sel.values.size()) {
    throw DeviceNotFoundError(sel.type.empty() ? std::string("could not find ALL given devices in config")
                                               : fmt("could not find ALL given {0} devices in config", sel.type));
  }
}

ZentrioSelected::ZentrioSelected(DeviceKey device, Options options)
    : ZentrioSelected(DevSelect{"", "", {std::move(device)}}, std::move(options)) {}

ZentrioSelected::ZentrioSelected(std::vector<DeviceKey> devices, Options options)
    : ZentrioSelected(DevSelect{"", "", std::move(devices)}, std::move(options)) {}

namespace {
// Driver objects always run as simulator and never as monitor, and they select VIRTUAL devices
// only.
Options driver_options(Options o) {
  o.monitoring = false;
  o.simulator = true;
  return o;
}
}  // namespace

ZentrioDriver::ZentrioDriver(DeviceKey virtdev, Options options)
    : ZentrioSelected(DevSelect{std::string(DeviceType::VIRTUAL), "", {std::move(virtdev)}},
                      driver_options(std::move(options))) {}

ZentrioDriver::ZentrioDriver(std::vector<DeviceKey> virtdev, Options options)
    : ZentrioSelected(DevSelect{std::string(DeviceType::VIRTUAL), "", std::move(virtdev)},
                      driver_options(std::move(options))) {}

// Properties

const App& Zentrio::app() const { return st_->app; }
const Summary& Zentrio::summary() const { return st_->summary; }
Base* Zentrio::talwin() const { return st_->talwin; }
void Zentrio::throw_no_base() { throw LookupError("the configuration has no base module of a known model"); }
int Zentrio::ioerrors() const { return st_->ioerrors.load(); }
void Zentrio::resetioerrors() { st_->ioerrors = 0; }
int Zentrio::maxioerrors() const { return st_->maxioerrors.load(); }

void Zentrio::set_maxioerrors(long long value) {
  if (value < 0 || value > INT32_MAX) throw ValueError("value must be 0 or a positive integer");
  st_->maxioerrors = static_cast<int>(value);
}

bool Zentrio::debug() const { return st_->debug_level.load() == 1; }
int Zentrio::debug_level() const { return st_->debug_level.load(); }
void Zentrio::set_debug(bool value) { st_->debug_level = value ? 1 : 0; }

void Zentrio::set_debug(int level) {
  if (level < -1 || level > 1) throw ValueError("value must be True/False or -1, 0, 1");
  st_->debug_level = level;
}

int Zentrio::cycletime() const { return st_->writer.refresh(); }

// Refused while a loop or scope has loop_running set.
void Zentrio::set_cycletime(int milliseconds) {
  if (st_->loop_running.load()) throw RuntimeError("can not change cycletime when cycleloop or mainloop is running");
  st_->writer.set_refresh(milliseconds);
}

const std::string& Zentrio::configrsc() const { return st_->configrsc; }
const std::string& Zentrio::procimg() const { return st_->opts.procimg; }
const std::string& Zentrio::replace_io_file() const { return st_->opts.replace_io_file; }
bool Zentrio::monitoring() const { return st_->opts.monitoring; }
bool Zentrio::simulator() const { return st_->opts.simulator; }
int Zentrio::length() const { return st_->length; }

// Whole-image operations

Device& Zentrio::resolve(const DeviceArg& arg) {
  const auto& v = arg.get();
  if (auto* d = std::get_if<Device*>(&v)) {
    // Another module object's device would address a different image and buffer length.
    if (&(*d)->module() != this) throw ValueError(fmt("device '{0}' belongs to another module object", (*d)->name()));
    return **d;
  }
  if (auto* n = std::get_if<std::string>(&v)) return device[std::string_view(*n)];
  return device[std::get<int>(v)];
}

// An empty argument means every device. Otherwise the result is the kept shared_ptr of the
// resolved device, or empty when it is not kept.
std::vector<std::shared_ptr<Device>> Zentrio::chosen(const DeviceArg& arg) {
  if (arg.empty()) return device.all();
  Device& d = resolve(arg);
  std::lock_guard<std::mutex> lk(st_->keep_lock);
  for (const auto& kept : st_->keep_devices) {
    if (kept.get() == &d) return {kept};
  }
  return {};
}

// An explicitly named autorefresh device is refused, but with no argument autorefresh devices are
// skipped silently. The image is read up to length in one call; a failed read is counted by
// gotioerror and returns false without touching any buffer.
bool Zentrio::read_image(const DeviceArg& arg, const char* refuse, const char* action, bool outputs) {
  auto& st = *st_;
  auto devs = chosen(arg);
  if (!arg.empty() && !devs.empty() && devs[0]->is_autorefresh()) {
    throw RuntimeError(fmt(refuse, devs[0]->position(), devs[0]->name()));
  }
  std::array<std::uint8_t, PROCESS_IMAGE_SIZE> image;
  try {
    st.read(0, std::span<std::uint8_t>(image.data(), static_cast<std::size_t>(st.length)));
  } catch (const detail::IoFailure& e) {
    st.gotioerror(action, e.what());
    return false;
  }
  for (const auto& dev : devs) {
    if (dev->is_autorefresh()) continue;
    std::lock_guard<std::mutex> lk(detail::DeviceAccess::lock(*dev));
    Bytes& buf = detail::DeviceAccess::buffer(*dev);
    Span span;
    // Outputs copy the output span. In monitoring mode or for a shared device the whole device is
    // copied, and otherwise only the input span.
    if (outputs) span = dev->span_out();
    else if (st.monitoring() || dev->is_shared()) span = Span{0, dev->length()};
    else span = dev->span_inp();
    if (span.size() == 0) continue;
    std::copy_n(image.begin() + dev->offset() + span.start, span.size(), buf.begin() + span.start);
  }
  return true;
}

bool Zentrio::readprocimg(const DeviceArg& device_arg) {
  return read_image(device_arg, "can not read process image, while device '{0}|{1}'is in autorefresh mode",
                    "readprocimg", false);
}

bool Zentrio::syncoutputs(const DeviceArg& device_arg) {
  return read_image(device_arg, "can not sync outputs, while device '{0}|{1}'is in autorefresh mode", "syncoutputs",
                    true);
}

// Shared devices write only their pending IOs, one at a time, and clear pending even after a
// failure. Other devices write their output span, which is then flushed once. Every failure keeps
// going; the last message is reported once through gotioerror.
bool Zentrio::writeprocimg(const DeviceArg& device_arg) {
  auto& st = *st_;
  if (st.monitoring()) throw RuntimeError("can not write process image, while system is in monitoring mode");
  auto devs = chosen(device_arg);
  if (!device_arg.empty() && !devs.empty() && devs[0]->is_autorefresh()) {
    throw RuntimeError(fmt("can not write process image, while device '{0}|{1}'is in autorefresh mode",
                           devs[0]->position(), devs[0]->name()));
  }
  bool failed = false;
  std::string failure;
  for (const auto& dev : devs) {
    if (dev->is_autorefresh()) continue;
    std::lock_guard<std::mutex> lk(detail::DeviceAccess::lock(*dev));
    if (dev->is_shared()) {
      auto& pending = detail::DeviceAccess::pending(*dev);
      for (IOBase* changed : pending) {
        if (!detail::IOAccess::write_to_procimg_locked(*changed)) {
          failed = true;
          failure = "error on shared procimg while write";
        }
      }
      pending.clear();
      continue;
    }
    Span span = dev->span_out();
    if (span.size() == 0) continue;
    const Bytes& buf = detail::DeviceAccess::buffer(*dev);
    try {
      st.write(static_cast<std::size_t>(dev->offset() + span.start),
               std::span<const std::uint8_t>(buf.data() + span.start, static_cast<std::size_t>(span.size())), false);
    } catch (const detail::IoFailure& e) {
      failed = true;
      failure = e.what();
    }
  }
  try {
    st.flush();
  } catch (const detail::IoFailure& e) {
    failed = true;
    failure = e.what();
  }
  if (failed) {
    st.gotioerror("writeprocimg", failure);
    return false;
  }
  return true;
}

void Zentrio::setdefaultvalues(const DeviceArg& device_arg) {
  if (st_->monitoring()) throw RuntimeError("can not set default values, while system is in monitoring mode");
  for (const auto& dev : chosen(device_arg)) {
    // The output list is fetched before the device lock is taken.
    auto outputs = dev->get_outputs();
    std::lock_guard<std::mutex> lk(detail::DeviceAccess::lock(*dev));
    auto& pending = detail::DeviceAccess::pending(*dev);
    for (const auto& out : outputs) {
      detail::IOAccess::force_default_locked(*out);
      // Each output is queued once, so the next writeprocimg of a shared device writes it.
      if (dev->is_shared() && std::find(pending.begin(), pending.end(), out.get()) == pending.end()) {
        pending.push_back(out.get());
      }
    }
  }
}

// End of life

void Zentrio::exit(bool full) {
  auto& st = *st_;
  if (full) st.exit_level |= 1;
  const bool due = (st.exit_level.load() & 1) && !st.loop_running.load();
  st.exit_request.set();
  st.waitexit.set();
  exitsignal.set();
  // mainloop waits on its event queue; let it see the request now.
  st.writer.notify_main();
  {
    std::unique_lock<std::mutex> lk(st.loop_lock);
    if (st.loop_thread.joinable() && st.loop_thread.get_id() != std::this_thread::get_id()) {
      lk.unlock();
      st.loop_done.wait_for(std::chrono::milliseconds(2500));
    }
  }
  if (due) exit_jobs();
}

// Each bit is cleared when its job runs, so repeated calls do nothing. The refresh list is swapped
// out under the refresh lock and then walked in reverse, with autorefresh turned off and a final
// write unless monitoring or already released.
void Zentrio::exit_jobs() {
  auto& st = *st_;
  std::lock_guard<std::recursive_mutex> exit_lk(st.exit_lock);
  if (st.exit_level.load() & 1) {
    st.exit_level &= ~1;
    st.writer.stop();
    st.writer.join(std::chrono::milliseconds(2500));
    std::vector<std::shared_ptr<Device>> list;
    {
      std::lock_guard<RefreshLock> lk(st.writer.lck_refresh);
      list.swap(st.refresh_list);
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      (*it)->autorefresh_ = false;
      if (!st.monitoring() && !st.released) write_at_exit(**it);
    }
  }
  if (st.exit_level.load() & 4) {
    st.exit_level &= ~4;
    if (st.cleanupfunc && !st.released) {
      try {
        // Reading first lets the cleanup function see current inputs; a changed configuration does
        // not stop it.
        readprocimg();
      } catch (const ConfigChanged&) {
      }
      st.cleanupfunc();
      if (!st.monitoring()) write_at_exit({});
    }
  }
  if (st.exit_level.load() & 2) {
    st.exit_level &= ~2;
    std::vector<std::shared_ptr<Device>> devices;
    {
      std::lock_guard<std::mutex> lk(st.keep_lock);
      devices = st.keep_devices;
    }
    // Device threads stop before the handle closes. Then io, device and talwin are cleared, and
    // released makes closed() true.
    for (auto& d : devices) detail::DeviceAccess::stop_threads(*d);
    {
      std::lock_guard<std::mutex> lk(st.handle_lock);
      if (st.handle) st.handle->close();
      st.handle.reset();
    }
    io.clear();
    device.clear();
    st.talwin = nullptr;
    st.released = true;
  }
}

// A controller whose configuration changed no longer takes writes; ending must still work.
void Zentrio::write_at_exit(const DeviceArg& device_arg) {
  try {
    writeprocimg(device_arg);
  } catch (const ConfigChanged&) {
  }
}

bool Zentrio::closed() const {
  std::lock_guard<std::recursive_mutex> lk(st_->exit_lock);
  return st_->released;
}

// Setting bit 2 first makes the full exit release devices and the handle as well.
void Zentrio::cleanup() {
  st_->exit_level |= 2;
  exit(true);
}

// Scopes

Zentrio::ModuleScope::ModuleScope(Zentrio& mod) : mod_(&mod) {
  auto& st = *mod.st_;
  st.warn(WarningCategory::Deprecation, "the scope of the module object is deprecated - use the scope of its io list");
  // Nested module scopes and scopes inside a running loop are refused. Both flags stay set until
  // the destructor clears them.
  if (st.scope_flag.load()) throw RuntimeError("can not use multiple context managers of same instance");
  if (st.loop_running.load()) throw RuntimeError("can not enter context manager with running mainloop or cycleloop");
  st.scope_flag = true;
  st.loop_running = true;
}

Zentrio::ModuleScope::~ModuleScope() {
  auto& st = *mod_->st_;
  try {
    // Flags are cleared before exit, so exit sees no running loop and runs the end-of-life jobs.
    // Any error still clears them and becomes a warning.
    if (!st.monitoring()) mod_->writeprocimg();
    st.scope_flag = false;
    st.loop_running = false;
    mod_->exit(true);
  } catch (const std::exception& e) {
    st.scope_flag = false;
    st.loop_running = false;
    st.warn(WarningCategory::Runtime, e.what());
  }
}

IOListScope::IOListScope(Zentrio& mod) : mod_(&mod) {
  auto& st = detail::state_of(mod);
  // Inside a module scope loop_running is already set by it, so this scope neither checks nor owns
  // the flag.
  const bool own_flag = !st.scope_flag.load();
  if (own_flag) {
    if (st.loop_running.load()) throw RuntimeError("can not enter context manager inside mainloop or cycleloop");
    st.loop_running = true;
  }
  try {
    mod.readprocimg();
  } catch (...) {
    // A failed first read gives back a flag this scope took.
    if (own_flag) st.loop_running = false;
    throw;
  }
}

void IOListScope::close() {
  if (!mod_) return;
  Zentrio& mod = *mod_;
  // Clearing mod_ first makes close run only once, even when it throws.
  mod_ = nullptr;
  auto& st = detail::state_of(mod);
  struct FlagReset {
    detail::ModuleState& st;
    ~FlagReset() {
      // Runs on every exit from close, even if writeprocimg throws, and leaves the flag to an
      // enclosing module scope.
      if (!st.scope_flag.load()) st.loop_running = false;
    }
  } reset{st};
  if (st.writer.is_alive()) {
    // Under the lock no pass runs, so the next new data comes from a pass that
    // starts after the outputs were set.
    std::lock_guard<RefreshLock> lk(st.writer.lck_refresh);
    st.writer.newdata.clear();
  }
  if (!st.monitoring()) mod.writeprocimg();
  // Waits up to 2.5 s for the writer to report new data from a pass after the write.
  if (st.writer.is_alive()) st.writer.newdata.wait_for(std::chrono::milliseconds(2500));
}

IOListScope::~IOListScope() {
  if (!mod_) return;
  auto& st = detail::state_of(*mod_);
  try {
    // close errors are turned into warnings, because a destructor must not throw.
    close();
  } catch (const std::exception& e) {
    st.warn(WarningCategory::Runtime, e.what());
  }
}

}  // namespace zentrio
