// Access to the process image: positioned reads and writes and driver requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "zentrio/value.h"

namespace zentrio::detail {

// Driver requests of the process-image driver.
inline constexpr unsigned long KAVRIN_SET_BIT = 0x4B10;
inline constexpr unsigned long KAVRIN_RESET_COUNTER = 0x4B14;
inline constexpr unsigned long KAVRIN_RELAY_CYCLES = 0x4B1D;

// A failed access to the process image; counted, not raised, by the module object.
class IoFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProcimgHandle {
 public:
  virtual ~ProcimgHandle() = default;
  // Reads exactly out.size() bytes at offset; a short read is a failure.
  virtual void read_at(std::size_t offset, std::span<std::uint8_t> out) = 0;
  virtual void write_at(std::size_t offset, std::span<const std::uint8_t> data) = 0;
  // Handles that collect writes need a flush afterwards.
  virtual bool buffered() const { return false; }
  virtual void flush() {}
  // A driver request; the argument buffer holds the answer afterwards.
  virtual void ioctl(unsigned long request, Bytes& arg) = 0;
  virtual void close() = 0;
};

// A file or the driver's character device, opened for reading and writing.
class FileHandle final : public ProcimgHandle {
 public:
  // Throws RuntimeError when the path can not be opened.
  explicit FileHandle(const std::string& path);
  ~FileHandle() override;
  bool is_char_device() const { return char_device_; }
  void read_at(std::size_t offset, std::span<std::uint8_t> out) override;
  void write_at(std::size_t offset, std::span<const std::uint8_t> data) override;
  void ioctl(unsigned long request, Bytes& arg) override;
  void close() override;

 private:
  int fd_ = -1;
  bool char_device_ = false;
};

}  // namespace zentrio::detail
