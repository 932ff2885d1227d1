// The file-system facts that are the same on every system.
#include <memory>

#include "file_system.h"

namespace tavdv {

std::string ReadWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), std::fclose);
  if (file == nullptr) return "";
  std::string text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  return text;
}

std::string FileNameOf(const std::string& path) {
  size_t start = path.size();
  while (start > 0 && !IsFolderSeparator(path[start - 1])) --start;
  return path.substr(start);
}

}  // namespace tavdv
