// Text at the Windows boundary: the tool's UTF-8 to and from the system's UTF-16, and error
// codes as the words the POSIX build prints for the same failure.
#ifndef TAVDV_TOOLS_TAVDV_WIN32_TEXT_H_
#define TAVDV_TOOLS_TAVDV_WIN32_TEXT_H_

#include <string>

namespace tavdv {

// False for bytes that are not UTF-8.
bool WideFromUtf8(const std::string& text, std::wstring* wide);
std::string Utf8FromWide(const wchar_t* wide);
// The text of GetLastError()'s `code`.
std::string SystemErrorText(unsigned long code);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_WIN32_TEXT_H_
