// Test file locations and whole-file helpers.
#include "tests/support/test_paths.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace testpaths {

std::string TestData(const std::string& name) { return std::string(TAVDV_TESTDATA_DIR) + "/" + name; }

std::string Sample(const std::string& name) { return std::string(TAVDV_SAMPLES_DIR) + "/" + name; }

std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Scratch(const std::string& name) {
  const std::string dir = std::string(TAVDV_BINARY_DIR) + "/scratch";
  ::mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testpaths
