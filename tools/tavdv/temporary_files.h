// The temporary files the tool has made and not yet renamed into place or removed. An
// interrupt that ends the process removes them first, so that an interrupted run leaves the
// old file or nothing.
#ifndef TAVDV_TOOLS_TAVDV_TEMPORARY_FILES_H_
#define TAVDV_TOOLS_TAVDV_TEMPORARY_FILES_H_

#include <string>

namespace tavdv {

// The file's slot, or -1 when the path is too long or every slot is taken (the file is still
// written safely, only not removed on an interrupt).
int RegisterTemporary(const std::string& path);
// Frees the slot and sets it to -1.
void UnregisterTemporary(int* slot);
// Removes every registered file; called from the interrupt's handler.
void RemoveRegisteredTemporaries();

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_TEMPORARY_FILES_H_
