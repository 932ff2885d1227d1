// The few file-system facts the commands need, the same on every system: paths are UTF-8
// (wide-character calls on Windows, so that any name works), folders are separated by '/'
// (and '\' on Windows).
#ifndef TAVDV_TOOLS_TAVDV_FILE_SYSTEM_H_
#define TAVDV_TOOLS_TAVDV_FILE_SYSTEM_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavdv {

// What a path names, links followed.
struct PathStatus {
  bool exists = false;
  bool directory = false;
  bool regular = false;
  bool blockDevice = false;  // read by position like a file (POSIX only)
  int64_t size = 0;
  int64_t modifiedNs = 0;  // since 1970
  std::string error;       // why it could not be looked at, when !exists
};

PathStatus StatPath(const std::string& path);

// The names in a folder, without "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// Makes the folder and its parents; false with *error.
bool MakeFolders(const std::string& folder, std::string* error);

// The absolute path, links resolved; false when it does not exist.
bool ResolvedPath(const std::string& path, std::string* resolved);

// Removes a file (not a folder); false when it could not.
bool RemoveFile(const std::string& path);

// fopen() for a UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);

// All of a file's bytes; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// True when writes to the stream go to the end whatever its position (POSIX O_APPEND, as a
// shell's ">>" opens it; Windows shells seek to the end instead).
bool StreamAppends(std::FILE* file);

// True where `c` ends a folder in a path.
bool IsFolderSeparator(char c);

// The path's last part: its name without the folders.
std::string FileNameOf(const std::string& path);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_FILE_SYSTEM_H_
