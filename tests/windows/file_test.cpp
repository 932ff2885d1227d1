// CTavFile on Windows, on real files under Wine: the host's UTF-16 path as given, reads at
// 64-bit offsets that share no position, the absolute path kept for reopening, and what is
// not a disk file refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tav_file.h"
#include "tests/support/test_paths.h"

namespace {

std::wstring ScratchWide(const std::wstring& name) {
  std::wstring path = testpaths::Wide(testpaths::Scratch(""));
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  return path + name;
}

// Writes bytes at offset of a new file (the file is sparse up to there where the disk allows).
void WriteAt(const std::wstring& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  EXPECT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &where));
  ::CloseHandle(h);
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(WindowsFileTest, ReadsAtOffsetsPastFourGigabytesShareNoPosition) {
  // 5 GiB + 1000 bytes: frame offsets past 4 GiB need the high half of the offset.
  const uint64_t beyond = (5ull << 30);
  const std::wstring path = ScratchWide(L"beyond.bin");
  const std::vector<uint8_t> bytes = Pattern(1000);
  WriteAt(path, beyond, bytes);

  CTavFile a(path.c_str(), kTavFileRead, nullptr);
  CTavFile b(path.c_str(), kTavFileReadRandomAccess, nullptr);
  ASSERT_EQ(a.GetError(), 0u);
  ASSERT_EQ(b.GetError(), 0u);
  EXPECT_EQ(a.GetFileSize(), static_cast<int64_t>(beyond + 1000));
  std::vector<uint8_t> out(400);
  uint32_t got = 0;
  ASSERT_EQ(a.Read(out.data(), 400, &got, nullptr, kTavFileOriginBegin,
                   static_cast<int64_t>(beyond) + 600),
            0u);
  EXPECT_EQ(got, 400u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 600, bytes.end()), out);
  // Whole or nothing at absolute positions: partly and wholly past the end, negative.
  EXPECT_NE(a.Read(out.data(), 400, &got, nullptr, kTavFileOriginBegin,
                   static_cast<int64_t>(beyond) + 601),
            0u);
  EXPECT_NE(
      a.Read(out.data(), 400, &got, nullptr, kTavFileOriginBegin, static_cast<int64_t>(beyond) * 2),
      0u);
  EXPECT_NE(a.Read(out.data(), 4, &got, nullptr, kTavFileOriginBegin, -4), 0u);
  // The other object, and reads from the current position, still start at byte 0.
  uint8_t first[4] = {0xCC, 0xCC, 0xCC, 0xCC};
  ASSERT_EQ(b.Read(first, 4, &got, nullptr, kTavFileOriginCurrent, 0), 0u);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(first[0], 0);
  ASSERT_EQ(a.Read(first, 4, &got, nullptr, kTavFileOriginCurrent, static_cast<int64_t>(beyond)),
            0u);
  EXPECT_EQ(first[0], bytes[0]);
}

TEST(WindowsFileTest, PathsOpenAsGivenAndReopenAfterAChangeOfDirectory) {
  const std::vector<uint8_t> bytes = Pattern(100);
  // "bänd €" and a character outside the basic plane (a surrogate pair in UTF-16).
  const std::wstring name = L"b\u00e4nd \u20ac \U0001F3A5.dv";
  WriteAt(ScratchWide(name), 0, bytes);

  wchar_t before[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(ScratchWide(L"").c_str()));
  CTavFile file(name.c_str(), kTavFileRead, nullptr);  // relative
  ASSERT_EQ(file.GetError(), 0u);
  EXPECT_EQ(std::wstring(file.GetFileName()), name);
  EXPECT_EQ(file.GetFileSize(), 100);

  file.CloseFile();
  ASSERT_TRUE(::SetCurrentDirectoryW(before));
  EXPECT_FALSE(file.IsFileOpened());
  ASSERT_EQ(file.OpenFile(), 0u);  // the same file, from another working directory
  uint8_t b = 0;
  uint32_t got = 0;
  ASSERT_EQ(file.Read(&b, 1, &got, nullptr, kTavFileOriginBegin, 42), 0u);
  EXPECT_EQ(b, bytes[42]);
  EXPECT_NE(file.Write(&b, 1, &got), 0u);  // never writes
}

TEST(WindowsFileTest, DuplicateReadsTheSameFileAfterARename) {
  const std::vector<uint8_t> bytes = Pattern(300);
  const std::wstring path = ScratchWide(L"before.dv");
  const std::wstring moved = ScratchWide(L"after.dv");
  WriteAt(path, 0, bytes);
  auto* file = new CTavFile(path.c_str(), kTavFileReadRandomAccess, nullptr);
  ASSERT_EQ(file->GetError(), 0u);
  ASSERT_TRUE(::MoveFileW(path.c_str(), moved.c_str()));
  WriteAt(path, 0, Pattern(10));  // another file under the old name

  CTavFile* copy = file->OpenDuplicate(kTavFileRead);
  ASSERT_NE(copy, nullptr);
  file->Release();  // the copy lives on its own
  EXPECT_EQ(std::wstring(copy->GetFileName()), path);
  EXPECT_EQ(copy->GetFileSize(), 300);
  uint8_t b = 0;
  uint32_t got = 0;
  ASSERT_EQ(copy->Read(&b, 1, &got, nullptr, kTavFileOriginBegin, 299), 0u);
  EXPECT_EQ(b, bytes[299]);
  copy->CloseFile();
  EXPECT_EQ(copy->OpenDuplicate(kTavFileRead), nullptr);  // nothing open to duplicate
  copy->Release();
}

// The stamp read-ahead compares on every request: it follows a write of the same size once
// the clock has moved on, and a change of size at once; a closed file has none.
TEST(WindowsFileTest, StampFollowsWrites) {
  const std::wstring path = ScratchWide(L"stamped.dv");
  WriteAt(path, 0, Pattern(500));
  CTavFile file(path.c_str(), kTavFileRead, nullptr);
  ASSERT_EQ(file.GetError(), 0u);
  TavFileStamp before;
  ASSERT_TRUE(file.GetFileStamp(&before));
  EXPECT_EQ(before.size, 500);
  EXPECT_NE(before.modified, 0);

  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const std::vector<uint8_t> other(500, 0x5A);
  TavFileStamp after = before;
  for (int attempt = 0; attempt < 500 && after == before; ++attempt) {
    ::Sleep(2);
    OVERLAPPED at = {};
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(h, other.data(), 500, &written, &at));
    ASSERT_TRUE(file.GetFileStamp(&after));
  }
  EXPECT_NE(after, before) << "a rewrite never changed the stamp";
  EXPECT_EQ(after.size, 500);
  OVERLAPPED end = {};
  end.Offset = 500;
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(h, other.data(), 1, &written, &end));
  ::CloseHandle(h);
  TavFileStamp longer;
  ASSERT_TRUE(file.GetFileStamp(&longer));
  EXPECT_EQ(longer.size, 501);

  file.CloseFile();
  EXPECT_FALSE(file.GetFileStamp(&longer));
}

TEST(WindowsFileTest, OnlyDiskFilesOpen) {
  const std::wstring pipeName = L"\\\\.\\pipe\\tavdv_file_test";
  HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const std::wstring directory = ScratchWide(L"");
  const std::wstring missing = ScratchWide(L"missing\\file.dv");
  const wchar_t* paths[] = {directory.c_str(), missing.c_str(), pipeName.c_str(), L"NUL", L""};
  for (const wchar_t* p : paths) {
    CTavFile file(p, kTavFileRead, nullptr);
    EXPECT_NE(file.GetError(), 0u) << testing::PrintToString(std::wstring(p));
    EXPECT_FALSE(file.IsFileOpened());
  }
  ::CloseHandle(pipe);
}

}  // namespace
