// CTavFile over in-memory images, with programmable faults.
#include "tests/doubles/memory_file.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "platform/tav_file.h"

namespace {

struct Entry {
  std::shared_ptr<std::vector<uint8_t>> bytes;
  bool failConstruction = false;
  bool failReopen = false;
  std::function<bool(const MemoryFileRead&)> failRead;
  std::vector<MemoryFileRead> reads;
  uint32_t lastFlags = 0;
};

std::mutex g_mutex;
std::map<std::wstring, Entry>& Registry() {
  static std::map<std::wstring, Entry> registry;
  return registry;
}
std::atomic<int> g_live{0};

std::shared_ptr<std::vector<uint8_t>> LoadFromDisk(const std::wstring& path) {
  std::string narrow;
  for (wchar_t c : path) narrow.push_back(static_cast<char>(c));
  std::ifstream in(narrow, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                std::istreambuf_iterator<char>());
}

}  // namespace

void MemoryFiles::Put(const std::wstring& path, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Registry()[path].bytes = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

void MemoryFiles::Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Registry().clear();
}

void MemoryFiles::FailConstructionOf(const std::wstring& path, bool fail) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Registry()[path].failConstruction = fail;
}

void MemoryFiles::FailReopenOf(const std::wstring& path, bool fail) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Registry()[path].failReopen = fail;
}

void MemoryFiles::FailReadsWhen(const std::wstring& path,
                                std::function<bool(const MemoryFileRead&)> predicate) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Registry()[path].failRead = std::move(predicate);
}

std::vector<MemoryFileRead> MemoryFiles::ReadsOf(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Registry().find(path);
  return it == Registry().end() ? std::vector<MemoryFileRead>{} : it->second.reads;
}

void MemoryFiles::ClearReads() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& kv : Registry()) kv.second.reads.clear();
}

uint32_t MemoryFiles::LastOpenFlagsOf(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Registry().find(path);
  return it == Registry().end() ? 0 : it->second.lastFlags;
}

int MemoryFiles::LiveObjects() { return g_live.load(); }

std::vector<uint8_t> MakeTaggedFrames(int64_t count, uint32_t frameSize) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * frameSize, 0);
  for (int64_t n = 0; n < count; ++n) {
    std::memcpy(bytes.data() + static_cast<size_t>(n) * frameSize, &n, sizeof n);
  }
  return bytes;
}

// The double's state: the shared image while open.
struct CTavFile::State {
  std::shared_ptr<std::vector<uint8_t>> image;
  int64_t position = 0;
  bool constructed = false;  // reopen faults apply only after construction
};

CTavFile::CTavFile(const wchar_t* path, uint32_t openFlags, const TAV_OPEN_MODE*)
    : state_(new (std::nothrow) State()),
      path_(nullptr),
      openFlags_(openFlags),
      error_(0),
      refCount_(1) {
  ++g_live;
  if (path != nullptr) {
    const size_t n = std::wcslen(path);
    path_ = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
    if (path_ != nullptr) std::wmemcpy(path_, path, n + 1);
  }
  if (state_ == nullptr || path_ == nullptr) {
    error_ = 2;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Entry& e = Registry()[path_];
    e.lastFlags = openFlags_;
    if (e.failConstruction) {
      error_ = 2;
      return;
    }
  }
  error_ = OpenFile();
  state_->constructed = true;
}

CTavFile* CTavFile::OpenDuplicate(uint32_t openFlags) {
  if (!IsFileOpened()) return nullptr;
  auto* copy = new (std::nothrow) CTavFile(path_, openFlags, nullptr);
  if (copy == nullptr) return nullptr;
  if (copy->GetError() != 0) {
    delete copy;
    return nullptr;
  }
  copy->state_->image = state_->image;  // the bytes this object reads, whatever the registry says
  return copy;
}

CTavFile::~CTavFile() {
  --g_live;
  delete state_;
  std::free(path_);
}

uint32_t CTavFile::AddRef() { return ++refCount_; }

uint32_t CTavFile::Release() {
  const uint32_t left = --refCount_;
  if (left == 0) delete this;
  return left;
}

uint32_t CTavFile::OpenFile() {
  if (state_ == nullptr || path_ == nullptr) return 2;
  if (state_->image) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  Entry& e = Registry()[path_];
  if (e.failReopen && state_->constructed) return 2;
  if (!e.bytes) e.bytes = LoadFromDisk(path_);
  if (!e.bytes) return 2;
  state_->image = e.bytes;
  state_->position = 0;
  return 0;
}

void CTavFile::CloseFile() {
  if (state_ != nullptr) state_->image.reset();
}

bool CTavFile::IsFileOpened() { return state_ != nullptr && state_->image != nullptr; }

uint32_t CTavFile::GetError() { return error_; }

const wchar_t* CTavFile::GetFileName() { return path_; }

// The double's images never change once put: the stamp is the size.
bool CTavFile::GetFileStamp(TavFileStamp* stamp) {
  if (!IsFileOpened()) return false;
  *stamp = TavFileStamp();
  stamp->size = GetFileSize();
  return true;
}

int64_t CTavFile::GetFileSize() {
  return IsFileOpened() ? static_cast<int64_t>(state_->image->size()) : 0;
}

uint32_t CTavFile::Read(void* dest, uint32_t count, uint32_t* bytesRead, uint8_t*, uint32_t origin,
                        int64_t position) {
  if (bytesRead != nullptr) *bytesRead = 0;
  const MemoryFileRead read{count, origin, position};
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Entry& e = Registry()[path_];
    e.reads.push_back(read);
    if (e.failRead && e.failRead(read)) return 3;
  }
  if (!IsFileOpened()) return 1;
  const int64_t offset = origin == 0 ? position : state_->position + position;
  const int64_t size = static_cast<int64_t>(state_->image->size());
  if (offset < 0) return 4;
  const int64_t available = offset >= size ? 0 : size - offset;
  const uint32_t got = static_cast<uint32_t>(available < count ? available : count);
  if (got != 0) std::memcpy(dest, state_->image->data() + offset, got);
  if (bytesRead != nullptr) *bytesRead = got;
  if (origin == 0 && got != count) return 3;
  return 0;
}

uint32_t CTavFile::Write(const void*, uint32_t, uint32_t* bytesWritten) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  return 5;
}
uint32_t CTavFile::Seek(int64_t offset, uint32_t) {
  if (!IsFileOpened() || offset < 0) return 1;
  state_->position = offset;
  return 0;
}
uint32_t CTavFile::SeekToBegin() { return Seek(0, 0); }
uint32_t CTavFile::SeekToEnd() { return Seek(GetFileSize(), 0); }
int64_t CTavFile::GetCurrentPosition() { return IsFileOpened() ? state_->position : 0; }
bool CTavFile::IsEOF() { return !IsFileOpened() || state_->position >= GetFileSize(); }
