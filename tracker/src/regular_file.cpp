/*
 * Reads and writes whole files through POSIX descriptors, reporting failure by the return value
 * and an optional message. Both entry points open through openRegular and hand the result to a
 * Descriptor, which closes it on early returns. Reads and writes cut short are carried on, and
 * those interrupted by a signal are repeated.
 */
#include "tracker/src/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tracker {
namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  // A negative fd is a failed open or one that writeRegularFile closes itself.
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Returns false so that a caller can report and leave in one statement; problem may be null.
bool fail(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Opened without waiting (a FIFO's open would wait for the other end), then refused unless it is a
// regular file.
int openRegular(const std::string& path, int flags, std::string* problem) {
  // The mode 0644 counts only when flags hold O_CREAT.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return fail(problem, systemError("cannot open the file")), -1;
  struct stat st;
  // Asks the open descriptor, not the path, so the file checked is the file used even if the path
  // is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(problem, "not a regular file"), -1;
  }
  return fd;
}

}  // namespace

std::optional<std::string> readRegularFile(const std::string& path, size_t maxBytes, std::string* problem) {
  Descriptor file{openRegular(path, O_RDONLY, problem)};
  if (file.fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(problem, systemError("cannot read the file")), std::nullopt;
    if (n == 0) break;
    // Checked before appending, so a file of exactly maxBytes still passes.
    if (bytes.size() + static_cast<size_t>(n) > maxBytes)
      return fail(problem, "longer than " + std::to_string(maxBytes) + " bytes"), std::nullopt;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

bool writeRegularFile(const std::string& path, const std::string& bytes, std::string* problem) {
  Descriptor file{openRegular(path, O_WRONLY | O_CREAT, problem)};
  if (file.fd < 0) return false;
  // Emptied only now, not by O_TRUNC at opening, so the regular-file check comes first.
  if (::ftruncate(file.fd, 0) != 0) return fail(problem, systemError("cannot write the file"));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(problem, systemError("cannot write the file"));
    done += static_cast<size_t>(n);
  }
  // Closed by hand because close can report a late write error, which the destructor would drop;
  // fd becomes -1 first so it is not closed twice.
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return fail(problem, systemError("cannot write the file"));
  return true;
}

}  // namespace tracker
