// Checks of output names made before any work.
#include "output_checks.h"

#include <cctype>

#include "file_system.h"

namespace tavdv {

namespace {

// A name without an extension is taken as it is; one with an extension must have `wanted`.
bool CheckExtension(const std::string& path, const std::string& wanted, const std::string& what,
                    std::string* error) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return true;
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == wanted) return true;
  *error =
      "'" + path + "': " + what + "; name the file with " + wanted + ", not " + name.substr(dot);
  return false;
}

}  // namespace

bool CheckPngName(const std::string& path, std::string* error) {
  return CheckExtension(path, ".png", "pictures are written as PNG", error);
}

bool CheckWavName(const std::string& path, std::string* error) {
  return CheckExtension(path, ".wav", "audio is written as WAV", error);
}

}  // namespace tavdv
