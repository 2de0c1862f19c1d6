/*
 * Implements FileHandle, which opens a file or the driver's character device for reading and
 * writing. It serves positioned reads and writes through pread and pwrite and driver requests
 * through ioctl, turning system errors into IoFailure. Transfers loop until the whole span is done
 * and retry after EINTR. close sets the descriptor to -1, so the destructor does not close it
 * twice and later access fails.
 */
#include "procimg_handle.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text.h"
#include "zentrio/errors.h"

namespace zentrio::detail {

FileHandle::FileHandle(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    throw RuntimeError(fmt("can not open process image '{0}' | {1}", path, std::strerror(errno)));
  }
  struct stat st {};
  // If fstat fails, the handle is treated as a plain file.
  if (::fstat(fd_, &st) == 0) char_device_ = S_ISCHR(st.st_mode);
}

FileHandle::~FileHandle() { close(); }

void FileHandle::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void FileHandle::read_at(std::size_t offset, std::span<std::uint8_t> out) {
  if (fd_ < 0) throw IoFailure("I/O operation on closed file");
  std::size_t done = 0;
  while (done < out.size()) {
    // pread leaves the file position alone, so each retry passes offset plus the bytes done so
    // far.
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoFailure(std::strerror(errno));
    }
    // Zero means the file ended first. For example, reading 20 bytes at 90 from a 100-byte file
    // gets 10 and then 0, and fails with "read 10 of 20 bytes at offset 90".
    if (n == 0) throw IoFailure(fmt("read {0} of {1} bytes at offset {2}", done, out.size(), offset));
    done += static_cast<std::size_t>(n);
  }
}

void FileHandle::write_at(std::size_t offset, std::span<const std::uint8_t> data) {
  if (fd_ < 0) throw IoFailure("I/O operation on closed file");
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoFailure(std::strerror(errno));
    }
    // A write that makes no progress fails the same way instead of looping forever.
    if (n == 0) throw IoFailure(fmt("wrote {0} of {1} bytes at offset {2}", done, data.size(), offset));
    done += static_cast<std::size_t>(n);
  }
}

void FileHandle::ioctl(unsigned long request, Bytes& arg) {
  if (fd_ < 0) throw IoFailure("I/O operation on closed file");
  // The driver reads its argument from, and writes its answer to, this buffer.
  if (::ioctl(fd_, request, arg.data()) < 0) throw IoFailure(std::strerror(errno));
}

}  // namespace zentrio::detail
