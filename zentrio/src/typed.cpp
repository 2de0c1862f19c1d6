/*
 * Builds short, readable class names and the TypeError thrown for an object of the wrong class.
 * class_name demangles through the Itanium ABI call, falls back to the raw name when that fails,
 * and keeps only the part after the last '::'.
 */
#include "zentrio/typed.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "text.h"
#include "zentrio/errors.h"

namespace zentrio::detail {

std::string class_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> full(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && full ? full.get() : type.name();
  auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void wrong_class(const char* what, const std::string& name, const std::type_info& actual,
                 const std::type_info& wanted) {
  throw TypeError(fmt("{0} '{1}' is a {2}, not a {3}", what, name, class_name(actual), class_name(wanted)));
}

}  // namespace zentrio::detail
