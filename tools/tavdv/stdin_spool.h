// Standard input for the commands that take "-": the library reads a file by position, so the
// stream is copied into a temporary file. On POSIX it has no name from the start (unlinked at
// once, gone with the process however it ends) and is read through its descriptor's /proc
// path; on Windows it is a hidden temporary file that the spool, or an interrupt, deletes.
#ifndef TAVDV_TOOLS_TAVDV_STDIN_SPOOL_H_
#define TAVDV_TOOLS_TAVDV_STDIN_SPOOL_H_

#include <string>

namespace tavdv {

class StdinSpool {
 public:
  StdinSpool() = default;
  StdinSpool(const StdinSpool&) = delete;
  StdinSpool& operator=(const StdinSpool&) = delete;
  ~StdinSpool();

  // Copies all of standard input; *path is where the library opens the copy. False with
  // *error set (no temporary folder, a full disk, a read error).
  bool Fill(std::string* path, std::string* error);

 private:
  [[maybe_unused]] int fd_ = -1;            // POSIX: the unnamed copy's descriptor
  [[maybe_unused]] std::string temporary_;  // Windows: its name while it exists
  [[maybe_unused]] int slot_ = -1;  // Windows: its entry among the files an interrupt removes
};

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_STDIN_SPOOL_H_
