/*
 * Turns a folder of JSON sidecars into one HTML report per capture and an index page that links
 * them. ReportCatalog walks the sidecars in sorted order, takes the capture's path from each with
 * SidecarSource and has WriteCaptureReport write the page beside it. Each result, failed or not,
 * is kept as an Entry, and IndexPage turns the entries into the table. The index comes last
 * because it shows the outcome of every report. A failing capture does not stop the others, but
 * its exit code carries through to the return value.
 */
#include "report_catalog.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "counted.h"
#include "file_system.h"
#include "messages.h"
#include "output_file.h"
#include "text_format.h"

namespace tavdv {

namespace {

// One row of the index. IndexPage reads outcome only when code is kExitOk.
struct Entry {
  std::string name;  // the sidecar's without .json
  std::string capture;
  int code = kExitOk;
  ReportOutcome outcome;
};

// A page name in an href: everything but the unreserved characters percent-encoded.
std::string UriPart(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // A plain char may be negative for bytes from 0x80 up. That is invalid input for isalnum, and
    // %02X would print it as eight digits instead of two.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      // Room for the percent sign, two hex digits and the terminating null; a space becomes "%20".
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", u);
      out += escaped;
    }
  }
  return out;
}

// The JSON string literal at text[at] (the opening quote), decoded; false when it is not one.
bool JsonStringAt(const std::string& text, size_t at, std::string* out) {
  // The bounds test also covers npos, so the result of a failed search may be passed in as at.
  if (at >= text.size() || text[at] != '"') return false;
  out->clear();
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return true;
    if (c != '\\') {
      *out += c;
      continue;
    }
    // Steps onto the character after the backslash. Text that ends there is an unfinished literal.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'n':
        *out += '\n';
        break;
      case 't':
        *out += '\t';
        break;
      case 'r':
        *out += '\r';
        break;
      case 'b':
        *out += '\b';
        break;
      case 'f':
        *out += '\f';
        break;
      case 'u': {
        // The tool writes \u only for control characters; others are kept as they come.
        if (i + 4 >= text.size()) return false;
        const unsigned long code = std::strtoul(text.substr(i + 1, 4).c_str(), nullptr, 16);
        // From 0x80 up a character needs more than one byte in UTF-8, which a single char cannot
        // hold, so the whole string is refused.
        if (code >= 0x80) return false;
        *out += static_cast<char>(code);
        // Skips the four digits; the loop's own increment then moves on to the next character.
        i += 4;
        break;
      }
      // The quote, the backslash and the slash stand for themselves once escaped.
      default:
        *out += text[i];
    }
  }
  // The text ran out before a closing quote. out may hold part of the string by now, so callers
  // must go by the result.
  return false;
}

std::vector<std::string> Sidecars(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : FolderNames(folder)) {
    // The length test leaves out a file called just ".json", whose name would be empty.
    // "tape1.json" gives "tape1".
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
      names.push_back(name.substr(0, name.size() - 5));
    }
  }
  // Fixes the order of the reports and of the index rows whatever order the folder is listed in.
  // The comparison is by byte, so "tape10" comes before "tape2".
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the whole page in memory, so that the caller can write it in one piece. Names and paths
// go through HtmlText before they enter the markup.
std::string IndexPage(const std::string& folder, const std::vector<Entry>& entries) {
  // Indexed by verdict: 0, 1 and 2. The names match the td classes in the style below.
  static const char* const kClass[] = {"none", "some", "recapture"};
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n<title>" +
      HtmlText(folder) +
      " – tavdv catalogue</title>\n<style>body{font:14px/1.4 system-ui,sans-serif;margin:0 "
      "auto;max-width:1200px;padding:0 16px 32px;color:#1d2430}table{border-collapse:collapse}"
      "th,td{border-bottom:1px solid #d5dae1;padding:4px 10px;text-align:left}th{color:#5b6675;"
      "font-weight:normal}td.none{color:#2e8540}td.some{color:#a07800}td.recapture{color:#c62828;"
      "font-weight:bold}</style></head><body>\n<h1>" +
      HtmlText(folder) +
      "</h1>\n<table id=\"captures\"><thead><tr><th>capture</th><th>system</th>"
      "<th>frames</th><th>recordings</th><th>recorded</th><th>scenes</th>"
      "<th>damaged frames</th><th>verdict</th></tr></thead><tbody>\n";
  for (const Entry& e : entries) {
    const ReportOutcome& o = e.outcome;
    if (e.code != kExitOk) {
      // The capture's cell plus seven spanned columns make up the eight of the heading. A failed
      // capture keeps its row, so it is not mistaken for one that was never in the folder.
      out += "<tr data-name=\"" + HtmlText(e.name) + "\"><td>" + HtmlText(e.capture) +
             "</td><td colspan=\"7\">no page: see the tool's message</td></tr>\n";
      continue;
    }
    // Any verdict above 2 takes the last class, which keeps the index inside kClass.
    const uint32_t v = std::min<uint32_t>(o.verdict, 2);
    // The link is relative, as the pages lie in the same folder as the index. UriPart leaves only
    // unreserved characters and percent escapes, so its result needs no HtmlText inside the
    // attribute.
    out += "<tr data-name=\"" + HtmlText(e.name) + "\"><td><a href=\"" + UriPart(e.name) +
           ".html\">" + HtmlText(e.capture) + "</a></td><td>" +
           (o.info.is625 ? "625/50" : "525/60") + "</td><td>" + std::to_string(o.frames) +
           "</td><td>" + std::to_string(o.recordings) + "</td><td>" +
           HtmlText(o.firstRecorded.empty() ? "–" : o.firstRecorded + " to " + o.lastRecorded) +
           "</td><td>" + std::to_string(o.scenes) + "</td><td>" + std::to_string(o.damagedFrames) +
           "</td><td class=\"" + kClass[v] + "\">" + VerdictText(o.verdict) + "</td></tr>\n";
  }
  return out + "</tbody></table>\n<footer>Made by tavdv " TAVDV_VERSION_STRING
               "; each capture's page opens on its own.</footer>\n</body></html>\n";
}

}  // namespace

// Searches the text instead of parsing it: the first "source", the first "path" after it, then the
// string that follows the colon. {"source": {"path": "a.dv"}} gives a.dv. An empty path counts as
// not found.
bool SidecarSource(const std::string& json, std::string* path) {
  const size_t source = json.find("\"source\"");
  if (source == std::string::npos) return false;
  const size_t key = json.find("\"path\"", source);
  if (key == std::string::npos) return false;
  // Without a colon the inner search returns npos, the outer one starting there finds nothing
  // either, and the result is false.
  const size_t quote = json.find('"', json.find(':', key));
  return quote != std::string::npos && JsonStringAt(json, quote, path) && !path->empty();
}

int ReportCatalog(const std::string& folder, bool overwrite, uint32_t sensitivity) {
  // Adds a slash only when the folder does not already end in a separator: "tapes" becomes
  // "tapes/".
  const std::string base =
      folder + (!folder.empty() && IsFolderSeparator(folder.back()) ? "" : "/");
  std::vector<Entry> entries;
  int worst = kExitOk;
  for (const std::string& name : Sidecars(folder)) {
    const std::string text = ReadWholeFile(base + name + ".json");
    Entry e;
    e.name = name;
    if (!SidecarSource(text, &e.capture)) continue;  // not a sidecar of the catalogue
    e.code =
        WriteCaptureReport(e.capture, base + name + ".html", overwrite, sensitivity, &e.outcome);
    // Relies on the order of the exit codes: the numerically largest one seen is returned.
    worst = std::max(worst, e.code);
    // Sends out whatever was printed for this capture before the next one starts, even when
    // standard output is a pipe or a file.
    std::fflush(stdout);
    entries.push_back(e);
  }
  // Captures whose report failed are entries too, so this is reached only when no JSON file in the
  // folder named a source.
  if (entries.empty()) {
    PrintError(folder + ": no sidecars of tavdv catalog in it");
    return kExitCannotOpen;
  }
  const std::string index = base + "index.html";
  const OutputRules rules{{}, overwrite};
  // Comes after the reports, so the pages already written stay in place when the index is refused.
  const int checked = CheckOutput(index, rules);
  if (checked != kExitOk) return std::max(worst, checked);
  const std::string page = IndexPage(folder, entries);
  OutputFile file;
  std::string error;
  // The steps run in this order and stop at the first failure. A short write skips Commit, so an
  // incomplete page is not committed.
  if (!file.Open(index, overwrite, &error) ||
      std::fwrite(page.data(), 1, page.size(), file.Stream()) != page.size() ||
      !file.Commit(&error)) {
    // fwrite does not fill in error, so a short write gets its text here.
    if (error.empty()) error = "write failed";
    file.Abandon();
    PrintError(index + ": cannot write: " + error);
    return std::max(worst, static_cast<int>(kExitFailure));
  }
  std::printf("%s: %s\n", index.c_str(),
              Counted(static_cast<int64_t>(entries.size()), "capture").c_str());
  // May be a failure code even though the index was written, when one of the captures had no
  // report.
  return worst;
}

}  // namespace tavdv
