// The result codes are listed in three places: the interface's enum, the C header's macros and
// the C API's names table. Read from the headers as a host sees them: every code the interface
// returns has a C macro of the same value, and every C macro has its own name in the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
// GCC 12 warns inside <regex>'s std::function moves at the sanitizer builds' -O1 (a false
// positive in the standard header).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>
#include <string>

#include "interface/tavdv.h"

namespace {

// Name -> value of every line of the header that the pattern matches (name, then value).
std::map<std::string, uint32_t> CodesIn(const char* header, const char* pattern) {
  std::ifstream in(std::string(TAVDV_SOURCE_DIR) + "/interface/" + header);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::map<std::string, uint32_t> codes;
  const std::regex line(pattern);
  for (std::sregex_iterator it(all.begin(), all.end(), line), end; it != end; ++it) {
    codes[(*it)[1]] = static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 0));
  }
  return codes;
}

TEST(ResultCodesTest, EveryCodeHasOneCMacroAndItsName) {
  const auto interface =
      CodesIn("tav_raw_dv_decode.h", R"(\n\s+(TAV_(?:OK|[EW]_\w+)) = (0x[0-9A-Fa-f]+|\d+),)");
  const auto capi =
      CodesIn("tavdv.h", R"(#define (TAVDV_(?:OK|[EW]_\w+)) UINT32_C\((0x[0-9A-Fa-f]+|\d+)\))");
  ASSERT_GT(interface.size(), 20u);
  ASSERT_GT(capi.size(), 20u);
  std::map<uint32_t, std::string> byValue;
  for (const auto& [name, value] : capi) {
    EXPECT_TRUE(byValue.emplace(value, name).second) << name << " repeats " << byValue[value];
    EXPECT_STREQ(tavdv_result_name(value), name.c_str());
  }
  for (const auto& [name, value] : interface) {
    EXPECT_EQ(byValue.count(value), 1u) << name << " has no C macro";
  }
}

}  // namespace
