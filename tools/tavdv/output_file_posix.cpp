// The tool's outputs on POSIX systems: identity by device and inode, no-clobber commits by hard
// link.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "file_system.h"
#include "messages.h"
#include "temporary_files.h"

namespace tavdv {

struct ReplacedFile {
  struct stat info;
};

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The input among `inputs` that is the file `info` describes, or null.
const std::string* InputAmong(const struct stat& info, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    struct stat in;
    if (::stat(input.c_str(), &in) == 0 && SameFile(in, info)) return &input;
  }
  return nullptr;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int CheckOutput(const std::string& path, const OutputRules& rules) {
  struct stat info;
  if (path == "-") {
    // The shell may have pointed standard output at an input ("... -o - >> in.dv").
    const std::string* input = ::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)
                                   ? InputAmong(info, rules.inputs)
                                   : nullptr;
    if (input == nullptr) return kExitOk;
    PrintError("standard output is the input file " + *input + "; choose another output");
    return kExitUsage;
  }
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT && ::lstat(path.c_str(), &info) == 0) {
      PrintError(path + ": is a symbolic link to a missing file; name another output");
      return kExitCannotOpen;
    }
    return kExitOk;  // a new file; the folder is found out when it is created
  }
  return CheckExistingOutput(path, InputAmong(info, rules.inputs), S_ISDIR(info.st_mode),
                             S_ISREG(info.st_mode) || S_ISBLK(info.st_mode), rules.overwrite);
}

bool OutputFile::Open(const std::string& path, bool overwrite, std::string* error) {
  overwrite_ = overwrite;
  if (path == "-") {
    file_ = stdout;
    standardOutput_ = true;
    return true;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      *error = std::strerror(EISDIR);
      return false;
    }
    if (!S_ISREG(info.st_mode)) return OpenInPlace(path, error);
    // A link stays a link: the file it names is the one replaced.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      *error = std::strerror(errno);
      return false;
    }
    target_ = resolved;
    std::free(resolved);
    const ReplacedFile replaced = {info};
    return OpenTemporary(&replaced, error);
  } else if (errno == ENOENT && ::lstat(path.c_str(), &info) == 0) {
    *error = "a symbolic link to a missing file";
    return false;
  } else {
    target_ = path;
  }
  return OpenTemporary(nullptr, error);
}

bool OutputFile::OpenInPlace(const std::string& path, std::string* error) {
  // Never created, never truncated: a device or a pipe is written as it is.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || (file_ = ::fdopen(fd, "wb")) == nullptr) {
    *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  target_ = path;
  return true;
}

bool OutputFile::OpenTemporary(const ReplacedFile* replaced, std::string* error) {
  static std::atomic<unsigned> serial{0};
  // A hidden name beside the target, on its file system, so that the rename is atomic; cut
  // short so that a long target name still leaves room.
  const std::string prefix = FolderOf(target_) + "/." + FileNameOf(target_).substr(0, 200) +
                             ".tavdv-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + std::to_string(serial.fetch_add(1));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = std::strerror(errno);
      return false;
    }
    temporary_ = name;
    slot_ = RegisterTemporary(temporary_);
    if (replaced != nullptr) {
      // The file written over keeps its permissions (a private file stays private) and, where
      // the process may give it, its owner.
      static_cast<void>(::fchown(fd, replaced->info.st_uid, replaced->info.st_gid));
      static_cast<void>(::fchmod(fd, replaced->info.st_mode & 0777));
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      *error = std::strerror(errno);
      ::close(fd);
      Abandon();
      return false;
    }
    return true;
  }
  *error = "no free temporary name beside it";
  return false;
}

bool OutputFile::RenameIntoPlace(std::string* error) {
  if (overwrite_) {
    if (::rename(temporary_.c_str(), target_.c_str()) == 0) return true;
    *error = std::strerror(errno);
    return false;
  }
  // Without -y nothing that exists is replaced, also a file made while the tool ran: a hard
  // link fails where the name is taken, and the temporary name then goes.
  if (::link(temporary_.c_str(), target_.c_str()) == 0) {
    ::unlink(temporary_.c_str());
    return true;
  }
  if (errno == EEXIST) {
    *error = "it was made while the tool ran; -y writes over it";
  } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
    // A file system without hard links: the rename is the next best.
    struct stat info;
    if (::stat(target_.c_str(), &info) == 0) {
      *error = "it was made while the tool ran; -y writes over it";
    } else if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
      return true;
    } else {
      *error = std::strerror(errno);
    }
  } else {
    *error = std::strerror(errno);
  }
  return false;
}

}  // namespace tavdv
