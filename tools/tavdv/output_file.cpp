// Every file the tool writes goes through here: what is the same on every system.
#include "output_file.h"

#include <cerrno>
#include <cstring>

#include "file_system.h"
#include "messages.h"
#include "temporary_files.h"

namespace tavdv {

int CheckExistingOutput(const std::string& path, const std::string* input, bool directory,
                        bool replaceable, bool overwrite) {
  if (input != nullptr) {
    PrintError(path + ": is the input file" + (*input == path ? "" : " " + *input) +
               "; choose another output");
    return kExitUsage;
  }
  if (directory) {
    PrintError(path + ": is a directory");
    return kExitCannotOpen;
  }
  if (!overwrite && replaceable) {
    PrintError(path + ": exists; -y writes over it");
    return kExitCannotOpen;
  }
  return kExitOk;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Commit(std::string* error) {
  if (file_ == nullptr) {
    *error = "the output was not open";
    return false;
  }
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  if (!ok) *error = std::strerror(errno);
  if (!standardOutput_) {
    if (std::fclose(file_) != 0 && ok) {
      *error = std::strerror(errno);
      ok = false;
    }
  }
  file_ = nullptr;
  if (InPlace()) return ok;
  if (ok) ok = RenameIntoPlace(error);
  if (!ok) RemoveFile(temporary_);
  UnregisterTemporary(&slot_);
  temporary_.clear();
  return ok;
}

void OutputFile::Abandon() {
  if (file_ != nullptr && !standardOutput_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) {
    RemoveFile(temporary_);
    UnregisterTemporary(&slot_);
    temporary_.clear();
  }
}

}  // namespace tavdv
