// Command-line parsing for the tavdv subcommands.
#include "args.h"

#include <cerrno>
#include <cstdlib>

namespace tavdv {

namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (const OptionSpec& spec : specs) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& specs, char name) {
  for (const OptionSpec& spec : specs) {
    if (spec.shortName != 0 && spec.shortName == name) return &spec;
  }
  return nullptr;
}

bool IsPositional(const std::string& arg) {
  // A lone "-" (standard input) and negative numbers are values, not options.
  return arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9');
}

// One option as written: "--name", "--name=value", "-o", "-ovalue".
struct WrittenOption {
  const OptionSpec* spec = nullptr;
  std::string shown;  // the option's name as the user wrote it, for messages
  std::string inlineValue;
  bool hasInline = false;
};

WrittenOption SplitOption(const std::vector<OptionSpec>& specs, const std::string& arg) {
  WrittenOption option;
  if (arg[1] == '-') {
    std::string name = arg.substr(2);
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
      option.inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
      option.hasInline = true;
    }
    option.spec = FindLong(specs, name);
    option.shown = "--" + name;
  } else {
    option.spec = FindShort(specs, arg[1]);
    option.shown = arg.substr(0, 2);
    if (arg.size() > 2) {
      option.inlineValue = arg.substr(2);
      option.hasInline = true;
    }
  }
  return option;
}

// Reads the option argv[*i] names (its value from the next argument, *i then advanced, when it
// is not inline) into out->values.
bool ReadOption(int argc, char** argv, int* i, const std::vector<OptionSpec>& specs,
                ParsedArgs* out, std::string* error) {
  WrittenOption option = SplitOption(specs, argv[*i]);
  if (option.spec == nullptr) {
    *error = "unknown option '" + option.shown + "'";
    return false;
  }
  if (!option.spec->takesValue) {
    if (option.hasInline) {
      *error = "option '" + option.shown + "' takes no value";
      return false;
    }
    out->values[option.spec->name] = "";
    return true;
  }
  if (!option.hasInline) {
    if (*i + 1 >= argc) {
      *error = "option '" + option.shown + "' needs a value";
      return false;
    }
    option.inlineValue = argv[++*i];
  }
  out->values[option.spec->name] = option.inlineValue;
  return true;
}

}  // namespace

bool ParseArgs(int argc, char** argv, int first, const std::vector<OptionSpec>& specs,
               ParsedArgs* out, std::string* error) {
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || IsPositional(arg)) {
      out->positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      out->help = true;
    } else if (!ReadOption(argc, argv, &i, specs, out, error)) {
      return false;
    }
  }
  return true;
}

bool ParseInt64(const std::string& text, int64_t* value) {
  if (text.empty()) return false;
  size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end == nullptr || *end != 0) return false;
  *value = static_cast<int64_t>(parsed);
  return true;
}

bool ParseUint32(const std::string& text, uint32_t* value) {
  int64_t parsed = 0;
  if (!ParseInt64(text, &parsed) || parsed < 0 || parsed > 0xFFFFFFFFLL) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

bool OptionInt64(const ParsedArgs& args, const std::string& name, int64_t low, int64_t high,
                 int64_t* value, std::string* error) {
  if (!args.Has(name)) return true;
  const std::string text = args.Get(name);
  int64_t parsed = 0;
  if (!ParseInt64(text, &parsed) || parsed < low || parsed > high) {
    *error = "--" + name + ": expected a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", got '" + text + "'";
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace tavdv
