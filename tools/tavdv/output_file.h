// Every file the tool writes goes through here, so that no command can destroy a file it was
// not told to replace: an output that is one of the inputs is refused, nothing existing is
// replaced without -y, regular files are written under a temporary name beside the target and
// renamed into place only when complete, and devices, pipes and standard output are written in
// place and never removed.
#ifndef TAVDV_TOOLS_TAVDV_OUTPUT_FILE_H_
#define TAVDV_TOOLS_TAVDV_OUTPUT_FILE_H_

#include <cstdio>
#include <string>
#include <vector>

namespace tavdv {

// What a command has told about its outputs.
struct OutputRules {
  std::vector<std::string> inputs;  // the files it reads
  bool overwrite = false;           // -y: existing files may be replaced
};

// The check of one output name before any work. Refuses (printing one line, returning the
// exit code) an output that is one of the inputs (the same device and inode, through symbolic
// and hard links; for "-", standard output redirected onto an input), a directory, a symbolic
// link to nothing, and without -y an existing file or block device. Character devices and
// pipes replace nothing and need no -y. Returns kExitOk when the name may be written.
int CheckOutput(const std::string& path, const OutputRules& rules);

// CheckOutput's rule for a name that exists, the same on every system (each system finds out
// the facts its own way): `input` is the input it is (or null), `replaceable` a file or disk
// that only -y writes over.
int CheckExistingOutput(const std::string& path, const std::string* input, bool directory,
                        bool replaceable, bool overwrite);

// What the system keeps of a file an output replaces (its permissions and owner on POSIX).
struct ReplacedFile;

// One output being written.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Abandons an output that was not committed.
  ~OutputFile();

  // "-" is standard output; a character device, a pipe or a block device is opened in place;
  // anything else is written to a new temporary file in the target's folder (a symbolic link
  // is followed to the file it names). False with *error set; nothing is created then.
  bool Open(const std::string& path, bool overwrite, std::string* error);
  std::FILE* Stream() const { return file_; }
  // Written in place (standard output, a device, a pipe): nothing is renamed or removed.
  bool InPlace() const { return temporary_.empty(); }
  bool ToStandardOutput() const { return standardOutput_; }

  // Flushes and closes the output; a temporary file is renamed over the target. Without -y a
  // file that appeared at the target meanwhile is not replaced. On failure the temporary file
  // is removed, the target left as it was, and *error set.
  bool Commit(std::string* error);
  // Drops what was written: the temporary file is removed; an in-place output is closed.
  void Abandon();

 private:
  bool OpenInPlace(const std::string& path, std::string* error);
  bool OpenTemporary(const ReplacedFile* replaced, std::string* error);
  bool RenameIntoPlace(std::string* error);

  std::FILE* file_ = nullptr;
  std::string target_;     // where the output ends up, links resolved
  std::string temporary_;  // the temporary file while it is written, "" in place
  int slot_ = -1;          // its entry in the list removed on a fatal signal
  bool overwrite_ = false;
  bool standardOutput_ = false;
};

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_OUTPUT_FILE_H_
