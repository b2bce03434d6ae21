#include "platform/engine/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace platform::engine {
namespace {

bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Plain reads, so that nothing throws: a directory, a FIFO or a device in
// the file's place, a read error or a file over `limit` all give none. The
// open does not block (a FIFO without a writer would wait forever), and
// what is not a regular file is refused before anything is read.
template <class Out>
std::optional<Out> ReadWhole(const std::filesystem::path& file, std::size_t limit) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::nullopt;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  try {
    Out out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (n == 0) break;
      if (out.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;  // grew while read
      out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& file, std::size_t limit) {
  return ReadWhole<std::vector<std::uint8_t>>(file, limit);
}

std::optional<std::string> ReadFileText(const std::filesystem::path& file, std::size_t limit) {
  return ReadWhole<std::string>(file, limit);
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view data, unsigned mode,
                         std::string* error) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  // A left-over temporary file may carry other permissions: start afresh.
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  bool ok = fd >= 0;
  if (ok) ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) {
    int err = errno;
    std::filesystem::remove(tmp, ec);
    if (error) *error = std::strerror(err);
    return false;
  }
  // Make the rename itself durable.
  if (file.has_parent_path()) {
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

std::filesystem::path FreeAsideName(const std::filesystem::path& file, std::string_view suffix) {
  std::error_code ec;
  std::filesystem::path aside;
  for (int n = 0;; ++n) {
    aside = file;
    aside += n == 0 ? std::string(suffix) : std::string(suffix) + "." + std::to_string(n);
    if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) return aside;
  }
}

}  // namespace platform::engine
