// Typed access to IOs and devices without casts.
#pragma once

#include <string>
#include <typeinfo>

namespace zentrio::detail {

// "IntIO" for zentrio::IntIO: the class name as the library's manual gives it.
std::string class_name(const std::type_info& type);
// Throws TypeError "{what} '{name}' is a {actual}, not a {wanted}".
[[noreturn]] void wrong_class(const char* what, const std::string& name, const std::type_info& actual,
                              const std::type_info& wanted);

}  // namespace zentrio::detail
