// The file-system facts on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "file_system.h"

namespace tavdv {

PathStatus StatPath(const std::string& path) {
  PathStatus out;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    out.error = std::strerror(errno);
    return out;
  }
  out.exists = true;
  out.directory = S_ISDIR(status.st_mode);
  out.regular = S_ISREG(status.st_mode);
  out.blockDevice = S_ISBLK(status.st_mode);
  out.size = static_cast<int64_t>(status.st_size);
  out.modifiedNs =
      static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return out;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeFolders(const std::string& folder, std::string* error) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = std::strerror(errno);
      return false;
    }
  }
  if (!StatPath(folder).directory) {
    *error = "not a folder";
    return false;
  }
  return true;
}

bool ResolvedPath(const std::string& path, std::string* resolved) {
  char* full = ::realpath(path.c_str(), nullptr);
  if (full == nullptr) return false;
  *resolved = full;
  std::free(full);
  return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool StreamAppends(std::FILE* file) {
  const int flags = ::fcntl(::fileno(file), F_GETFL);
  return flags < 0 || (flags & O_APPEND) != 0;
}

bool IsFolderSeparator(char c) { return c == '/'; }

}  // namespace tavdv
