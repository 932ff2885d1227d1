// Command-line parsing for the tavdv subcommands: options with and without values, positional
// arguments, and checked number conversion.
#ifndef TAVDV_TOOLS_TAVDV_ARGS_H_
#define TAVDV_TOOLS_TAVDV_ARGS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavdv {

// One option a command accepts. `name` is the long form without dashes ("json");
// `shortName` an optional one-letter form ('o' for -o), 0 for none.
struct OptionSpec {
  const char* name;
  char shortName;
  bool takesValue;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // options seen, "" for flags
  bool help = false;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Get(const std::string& name, const std::string& fallback = "") const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
};

// Parses argv[first..argc). "--name value", "--name=value", "-o value", "-ovalue", "--" ends
// the options; "-h" and "--help" set `help`. On a fault returns false and sets *error to a
// one-line description.
bool ParseArgs(int argc, char** argv, int first, const std::vector<OptionSpec>& specs,
               ParsedArgs* out, std::string* error);

// Decimal integers, whole string, no overflow. Return false on anything else.
bool ParseInt64(const std::string& text, int64_t* value);
bool ParseUint32(const std::string& text, uint32_t* value);

// Reads option `name` as an integer within [low, high] into *value when present; on a fault
// sets *error ("--count: expected a whole number from 0 to ..., got 'x'") and returns false.
bool OptionInt64(const ParsedArgs& args, const std::string& name, int64_t low, int64_t high,
                 int64_t* value, std::string* error);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_ARGS_H_
