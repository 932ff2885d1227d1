// The tool's outputs on Windows: identity by volume and file index, no-clobber commits by
// MoveFileExW without MOVEFILE_REPLACE_EXISTING (it fails where the name is taken).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "file_system.h"
#include "messages.h"
#include "output_file.h"
#include "temporary_files.h"
#include "win32_text.h"

namespace tavdv {

struct ReplacedFile {};

namespace {

// A file's identity and kind, links followed.
struct FileFacts {
  bool exists = false;
  bool disk = false;  // a file or folder, not a device or a pipe
  bool directory = false;
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

FileFacts FactsOfHandle(HANDLE handle) {
  FileFacts facts;
  facts.exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info)) {
    facts.disk = true;
    facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.volume = info.dwVolumeSerialNumber;
    facts.indexHigh = info.nFileIndexHigh;
    facts.indexLow = info.nFileIndexLow;
  }
  return facts;
}

FileFacts FactsOf(const std::string& path) {
  std::wstring wide;
  if (!WideFromUtf8(path, &wide) || wide.empty()) return FileFacts();
  const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileFacts();
  const FileFacts facts = FactsOfHandle(handle);
  ::CloseHandle(handle);
  return facts;
}

bool SameFile(const FileFacts& a, const FileFacts& b) {
  return a.disk && b.disk && a.volume == b.volume && a.indexHigh == b.indexHigh &&
         a.indexLow == b.indexLow;
}

// A symbolic link or junction (whether or not what it names is there).
bool IsLink(const std::string& path) {
  std::wstring wide;
  if (!WideFromUtf8(path, &wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

const std::string* InputAmong(const FileFacts& facts, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (SameFile(FactsOf(input), facts)) return &input;
  }
  return nullptr;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1);  // "C:\" keeps its separator
}

// At most `bytes` of a UTF-8 name, not ending inside a character.
std::string CutName(const std::string& name, size_t bytes) {
  if (name.size() <= bytes) return name;
  while (bytes > 0 && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) --bytes;
  return name.substr(0, bytes);
}

std::FILE* StreamOf(HANDLE handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "wb");
  if (file == nullptr) ::_close(fd);
  return file;
}

}  // namespace

int CheckOutput(const std::string& path, const OutputRules& rules) {
  if (path == "-") {
    // The shell may have pointed standard output at an input ("... -o - >> in.dv").
    const std::string* input =
        InputAmong(FactsOfHandle(::GetStdHandle(STD_OUTPUT_HANDLE)), rules.inputs);
    if (input == nullptr) return kExitOk;
    PrintError("standard output is the input file " + *input + "; choose another output");
    return kExitUsage;
  }
  const FileFacts facts = FactsOf(path);
  if (!facts.exists) {
    if (IsLink(path)) {
      PrintError(path + ": is a symbolic link to a missing file; name another output");
      return kExitCannotOpen;
    }
    return kExitOk;  // a new file; the folder is found out when it is created
  }
  return CheckExistingOutput(path, InputAmong(facts, rules.inputs), facts.directory, facts.disk,
                             rules.overwrite);
}

bool OutputFile::Open(const std::string& path, bool overwrite, std::string* error) {
  overwrite_ = overwrite;
  if (path == "-") {
    file_ = stdout;
    standardOutput_ = true;
    return true;
  }
  const FileFacts facts = FactsOf(path);
  if (facts.exists) {
    if (facts.directory) {
      *error = std::strerror(EISDIR);
      return false;
    }
    if (!facts.disk) return OpenInPlace(path, error);
    // A link stays a link: the file it names is the one replaced.
    target_ = path;
    if (IsLink(path) && !ResolvedPath(path, &target_)) {
      *error = "cannot follow the link";
      return false;
    }
    const ReplacedFile replaced;
    return OpenTemporary(&replaced, error);
  }
  if (IsLink(path)) {
    *error = "a symbolic link to a missing file";
    return false;
  }
  target_ = path;
  return OpenTemporary(nullptr, error);
}

bool OutputFile::OpenInPlace(const std::string& path, std::string* error) {
  // Never created, never truncated: a device or a pipe is written as it is.
  std::wstring wide;
  if (!WideFromUtf8(path, &wide)) {
    *error = "the path is not valid UTF-8";
    return false;
  }
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  file_ = StreamOf(handle);
  if (file_ == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  target_ = path;
  return true;
}

bool OutputFile::OpenTemporary(const ReplacedFile*, std::string* error) {
  static std::atomic<unsigned> serial{0};
  // A name beside the target, on its volume, so that the move is a rename; cut short so that
  // a long target name still leaves room. Others may read it; the interrupt's handler may
  // delete it while it is open.
  const std::string prefix = FolderOf(target_) + (FolderOf(target_) == "." ? "/." : ".") +
                             CutName(FileNameOf(target_), 200) + ".tavdv-" +
                             std::to_string(::GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + std::to_string(serial.fetch_add(1));
    std::wstring wide;
    if (!WideFromUtf8(name, &wide)) {
      *error = "the path is not valid UTF-8";
      return false;
    }
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      *error = SystemErrorText(code);
      return false;
    }
    temporary_ = name;
    slot_ = RegisterTemporary(temporary_);
    file_ = StreamOf(handle);
    if (file_ == nullptr) {
      *error = std::strerror(errno);
      Abandon();
      return false;
    }
    return true;
  }
  *error = "no free temporary name beside it";
  return false;
}

bool OutputFile::RenameIntoPlace(std::string* error) {
  std::wstring from, to;
  if (!WideFromUtf8(temporary_, &from) || !WideFromUtf8(target_, &to)) {
    *error = "the path is not valid UTF-8";
    return false;
  }
  // Without -y nothing that exists is replaced, also a file made while the tool ran.
  if (::MoveFileExW(from.c_str(), to.c_str(), overwrite_ ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return true;
  }
  const DWORD code = ::GetLastError();
  if (!overwrite_ && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
    *error = "it was made while the tool ran; -y writes over it";
  } else {
    *error = SystemErrorText(code);
  }
  return false;
}

}  // namespace tavdv
