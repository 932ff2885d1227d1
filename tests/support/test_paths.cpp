// Test file locations and whole-file helpers.
#include "tests/support/test_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

#include "interface/tav_raw_dv_host.h"

namespace testpaths {

std::string TestData(const std::string& name) {
  return std::string(TAVDV_TESTDATA_DIR) + "/" + name;
}

std::string Sample(const std::string& name) { return std::string(TAVDV_SAMPLES_DIR) + "/" + name; }

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  if (!tav::WidePathFromUtf8(path, &wide)) ADD_FAILURE() << "test path is not UTF-8: " << path;
  return wide;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Named here, so a test that indexes the bytes after its size check says which file.
    ADD_FAILURE() << "test file missing or unreadable: " << path;
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Each test process gets a scratch folder of its own, so tests running in parallel never write
// the same file; it is removed when the process ends.
// Never destroyed: the exit handler still needs it after static destructors have run.
const std::string& ProcessScratchDir() {
  static const std::string* const dir = new std::string([] {
    std::string mine = std::string(TAVDV_BINARY_DIR) + "/scratch/" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::create_directories(mine, ignored);
    std::atexit([] {
      std::error_code failure;
      std::filesystem::remove_all(ProcessScratchDir(), failure);
    });
    return mine;
  }());
  return *dir;
}

}  // namespace

std::string Scratch(const std::string& name) { return ProcessScratchDir() + "/" + name; }

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testpaths
