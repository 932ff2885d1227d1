// Standard input copied into an unnamed temporary file (POSIX).
#include "stdin_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavdv {

StdinSpool::~StdinSpool() {
  if (fd_ >= 0) ::close(fd_);
}

bool StdinSpool::Fill(std::string* path, std::string* error) {
  const char* folder = std::getenv("TMPDIR");
  std::string name =
      std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/.tavdv-stdin-XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back(0);
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error =
        std::string("cannot make a temporary file for standard input: ") + std::strerror(errno);
    return false;
  }
  ::unlink(pattern.data());
  std::vector<char> block(1 << 20);
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(fd_, block.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        *error = std::string("cannot keep standard input: ") + std::strerror(errno);
        return false;
      }
      done += put;
    }
  }
  *path = "/proc/self/fd/" + std::to_string(fd_);
  return true;
}

}  // namespace tavdv
