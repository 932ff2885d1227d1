// An in-memory stand-in for CTavFile (the unit test binary links it in place of the real
// one). Files are registered by path; a path that is not registered is loaded from disk once
// at open, so real DV files work too. Reads and opens can be made to fail.
#ifndef TAVDV_TESTS_DOUBLES_MEMORY_FILE_H_
#define TAVDV_TESTS_DOUBLES_MEMORY_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MemoryFileRead {
  uint32_t count;
  uint32_t origin;
  int64_t position;
};

class MemoryFiles {
 public:
  // Registers (or replaces) a file image under path.
  static void Put(const std::wstring& path, std::vector<uint8_t> bytes);
  // Forgets every file and every programmed fault.
  static void Reset();
  // Constructing a CTavFile on path fails (GetError nonzero) / OpenFile fails.
  static void FailConstructionOf(const std::wstring& path, bool fail);
  static void FailReopenOf(const std::wstring& path, bool fail);
  // A read of path fails when the predicate says so (checked before the read).
  static void FailReadsWhen(const std::wstring& path,
                            std::function<bool(const MemoryFileRead&)> predicate);
  // Every read made on path so far, across all file objects.
  static std::vector<MemoryFileRead> ReadsOf(const std::wstring& path);
  static void ClearReads();
  // The flags the last constructed file object on path was given.
  static uint32_t LastOpenFlagsOf(const std::wstring& path);
  // File objects alive right now.
  static int LiveObjects();
};

// count frames of frameSize bytes; frame n starts with n as a little-endian 64-bit tag.
std::vector<uint8_t> MakeTaggedFrames(int64_t count, uint32_t frameSize);

#endif  // TAVDV_TESTS_DOUBLES_MEMORY_FILE_H_
