// Error kinds of the library. Texts are English and never translated.
#pragma once

#include <stdexcept>
#include <string>

namespace zentrio {

// State conflicts, unreadable files, failed I/O beyond the error limit.
class RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A feature that a device model does not offer.
class NotImplementedError : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};

// An argument has the right type but a bad value.
class ValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An argument or a configuration field has the wrong type.
class TypeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A name, key or position that does not exist.
class LookupError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A position or byte address outside of what exists.
class IndexError : public LookupError {
 public:
  using LookupError::LookupError;
};

// Base of the library's own errors.
class ZentrioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Selected devices are missing from the configuration.
class DeviceNotFoundError : public ZentrioError {
 public:
  using ZentrioError::ZentrioError;
};

// A failed network exchange with the process-image server.
class IOError : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};

// The server's access list refuses writing to the process image.
class AclException : public ZentrioError {
 public:
  using ZentrioError::ZentrioError;
};

// The controller's Lumexa or replace-IO file changed; the module object must be made anew.
class ConfigChanged : public ZentrioError {
 public:
  using ZentrioError::ZentrioError;
};

}  // namespace zentrio
