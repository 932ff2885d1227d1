// Small text helpers for the tool's JSON, CSV and HTML output.
#ifndef TAVDV_TOOLS_TAVDV_TEXT_FORMAT_H_
#define TAVDV_TOOLS_TAVDV_TEXT_FORMAT_H_

#include <string>

namespace tavdv {

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);
// Text in HTML, as element content or a quoted attribute value.
std::string HtmlText(const std::string& text);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
// Text for an XML attribute or element: & < > " ' escaped, control characters as '?' (XML
// has no way to hold them).
std::string XmlText(const std::string& text);
// "29.97" for 30000/1001, "25" for 25/1.
std::string RateText(unsigned num, unsigned den);
// "1080/60i", "720p/50", "625/50" or "525/60": 100 Mb/s pictures (1080 or 720 lines) by their
// lines and field or frame rate, the others by their system.
const char* SystemName(unsigned lines, bool is625);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_TEXT_FORMAT_H_
