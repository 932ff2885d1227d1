// Small text helpers for the tool's JSON and CSV output.
#include "text_format.h"

#include <cstdio>

namespace tavdv {

namespace {

// The characters markup reserves as entities; the apostrophe's entity is the one each language
// knows best.
std::string MarkupText(const std::string& text, const char* apostrophe, bool replaceControls) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += apostrophe;
        break;
      default:
        out += replaceControls && static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n'
                   ? '?'
                   : c;
    }
  }
  return out;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string HtmlText(const std::string& text) { return MarkupText(text, "&#39;", false); }

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

const char* SystemName(unsigned lines, bool is625) {
  if (lines == 1080) return is625 ? "1080/50i" : "1080/60i";
  if (lines == 720) return is625 ? "720p/50" : "720p/60";
  return is625 ? "625/50" : "525/60";
}

std::string RateText(unsigned num, unsigned den) {
  if (den == 0) return "?";
  char text[32];
  if (num % den == 0) {
    std::snprintf(text, sizeof text, "%u", num / den);
  } else {
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(num) / den);
    // 29.970 -> 29.97, 23.976 stays.
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
  }
  return text;
}

// XML 1.0 cannot carry control characters other than tab and newline at all.
std::string XmlText(const std::string& text) { return MarkupText(text, "&apos;", true); }

}  // namespace tavdv
