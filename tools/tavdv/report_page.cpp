// The report page: the parts every reader sees at once (header, verdict, recordings with their
// pictures, damage table) written as HTML here; the timeline and the audio levels drawn by the
// page's script from the data block, so that a long capture's page stays small.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "counted.h"
#include "report_page.h"
#include "tape.h"
#include "text_format.h"

namespace tavdv {

namespace {

// Builds the report page as one string, appended from top to bottom: RenderReportPage calls
// Header, Verdict, Recordings and DamageTable in the order the sections appear, and each adds its
// HTML to the same out. DataBlock packs the per-frame values, recordings, cuts, damage and audio
// into one JSON object for the page's script, built from JsonList pieces and passed through
// ScriptSafe as a whole. Text such as file names, timecodes and dates goes through HtmlText into
// markup and through JsonString into the data. Pictures are embedded as base64 by JpegUri. The
// ReportData is only read.
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Each round packs up to three bytes into 24 bits and writes them as four 6-bit digits, with '='
  // for digits that no byte reaches: the two bytes "Ma" are 0x4D6100, digits 19, 22 and 4, so
  // "TWE=".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = std::min<size_t>(3, bytes.size() - i);
    // Through unsigned char first: where char is signed, a byte such as 0xFF would otherwise widen
    // to 0xFFFFFFFF and spoil the other digits.
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += left > 1 ? kDigits[(v >> 6) & 63] : '=';
    out += left > 2 ? kDigits[v & 63] : '=';
  }
  return out;
}

std::string JpegUri(const std::string& jpeg) { return "data:image/jpeg;base64," + Base64(jpeg); }

std::string I64(int64_t v) { return std::to_string(v); }

std::string Seconds(int64_t frames, const tavdv_stream_info& info) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s",
                static_cast<double>(frames) * info.frame_rate_den / info.frame_rate_num);
  return text;
}

std::string Duration(const tavdv_stream_info& info, int64_t frames) {
  // Multiplied before the one division, so that only the last fraction of a millisecond is
  // dropped: 100 frames at 30000/1001 give 3336 ms, "0:00:03.336". frame_rate_num must not be 0
  // here, as this is an integer division.
  const int64_t ms = frames * 1000 * info.frame_rate_den / info.frame_rate_num;
  char text[48];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64,
                ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}

std::string OrDash(const std::string& text) { return text.empty() ? "–" : text; }

// The first and last recording date/time the recordings carry.
void DateRange(const std::vector<tavdv_recording>& recordings, std::string* from, std::string* to) {
  // from keeps the first start date found and to is replaced by each later end date, so undated
  // recordings at either end are passed over. The order is that of the list, not of the calendar:
  // a tape whose clock was set back can give a to before its from.
  for (const tavdv_recording& r : recordings) {
    const std::string first = RecordedText(r.recorded_first);
    const std::string last = RecordedText(r.recorded_last);
    if (from->empty()) *from = first;
    if (!last.empty()) *to = last;
  }
}

std::string AudioMode(const tavdv_audio_segment& s) {
  if (s.sample_rate == 0) return "no audio";
  char text[96];
  // %g drops the zeros a fixed format would print: 48000 gives "48 kHz", 44100 gives "44.1 kHz".
  std::snprintf(text, sizeof text, "%g kHz, %u-bit, %u channel pair%s, %s", s.sample_rate / 1000.0,
                s.quantization_bits, s.streams, s.streams == 1 ? "" : "s",
                s.locked ? "locked" : "unlocked");
  return text;
}

// "1080/50i (25 frames/s), 1440×1080 (shown 1920×1080), 16:9, 100 Mb/s 4:2:2".
std::string SystemText(const tavdv_stream_info& info) {
  const char* name = SystemName(info.height, info.is625 != 0);
  const std::string r = RateText(info.frame_rate_num, info.frame_rate_den);
  char shown[48] = "";
  // The shown size is added only when there is one (display_width not 0) and it differs from the
  // stored size.
  if (info.display_width != 0 &&
      (info.display_width != info.width || info.display_height != info.height)) {
    std::snprintf(shown, sizeof shown, " (shown %u×%u)", info.display_width, info.display_height);
  }
  char text[200];
  // 4:1:1 is what remains when neither chroma flag is set.
  std::snprintf(text, sizeof text, "%s (%s frames/s), %u×%u%s, %s, %u Mb/s%s", name, r.c_str(),
                info.width, info.height, shown, info.wide ? "16:9" : "4:3", info.megabits,
                info.chroma_422 ? " 4:2:2" : (info.chroma_420 ? " 4:2:0" : " 4:1:1"));
  return text;
}

// The value goes in as it is, so the caller must pass free text through HtmlText first; this is
// what lets the audio row carry line breaks.
void Row(std::string* out, const char* name, const std::string& value) {
  *out += "<tr><th>" + std::string(name) + "</th><td>" + value + "</td></tr>\n";
}

void Header(const ReportData& d, std::string* out) {
  const int64_t frames = static_cast<int64_t>(d.frames.size());
  std::string from, to;
  DateRange(d.recordings, &from, &to);
  *out += "<header><h1>" + HtmlText(d.file) + "</h1>\n<table class=\"facts\" id=\"facts\">\n";
  Row(out, "file", HtmlText(d.file) + " (" + Counted(d.fileBytes, "byte") + ")");
  Row(out, "system", HtmlText(SystemText(d.info)));
  Row(out, "duration", Duration(d.info, frames) + " (" + Counted(frames, "frame") + ")");
  // In is the first recording's start and out the last one's end; without recordings, or without a
  // timecode there, a dash stands in.
  Row(out, "timecode in / out",
      HtmlText(OrDash(d.recordings.empty() ? "" : TapeTimecode(d.recordings.front().timecode_in))) +
          " / " +
          HtmlText(
              OrDash(d.recordings.empty() ? "" : TapeTimecode(d.recordings.back().timecode_out))));
  // from decides alone: without any start date the row is a dash, even if some recording carries
  // an end date.
  Row(out, "recorded", HtmlText(from.empty() ? "–" : from + " to " + to));
  Row(out, "recordings", std::to_string(d.recordings.size()));
  std::string modes;
  // Each mode is escaped before it is joined with the line breaks. The frame ranges appear only
  // with two or more segments, where they are needed to tell which mode applies where.
  for (const tavdv_audio_segment& s : d.audioSegments) {
    if (!modes.empty()) modes += "<br>";
    modes += HtmlText(AudioMode(s));
    if (d.audioSegments.size() > 1) {
      modes += " (frames " + I64(s.first_frame) + "–" + I64(s.last_frame) + ")";
    }
  }
  Row(out, "audio", modes.empty() ? "none" : modes);
  Row(out, "container", HtmlText(d.container.empty() ? "raw DV" : d.container));
  *out += "</table></header>\n";
}

void Verdict(const ReportData& d, std::string* out) {
  static const char* const kClass[] = {"none", "some", "recapture"};
  static const char* const kTitle[] = {"No damage", "Some damage", "Recapture advised"};
  // The verdict indexes both tables, so their order has to follow the values of the TAVDV_VERDICT
  // constants. A value above the last one is shown as the last one.
  const uint32_t v = std::min<uint32_t>(d.verdict, TAVDV_VERDICT_RECAPTURE);
  *out += "<section class=\"verdict " + std::string(kClass[v]) +
          "\" id=\"verdict\" data-verdict=\"" + kClass[v] + "\"><h2>" + kTitle[v] + "</h2>\n<p>";
  const tavdv_tape_summary& s = d.summary;
  if (v == TAVDV_VERDICT_NONE) {
    *out += "Every frame read cleanly.";
  } else {
    *out += Counted(s.damaged_frames, "damaged frame") + " of " + I64(s.frames) + " in " +
            Counted(static_cast<int64_t>(d.damage.size()), "stretch", "stretches") + "; " +
            std::to_string(s.bad_video_blocks) + " of " + std::to_string(s.video_blocks) +
            " video blocks in error or concealed.";
    // lost adds up over all stretches, while longest is the length of one. Both ends of a stretch
    // belong to it: frames 10 to 12 are 3.
    int64_t lost = 0, longest = 0;
    for (const tavdv_damage_stretch& st : d.damage) {
      lost += st.lost_frames;
      longest = std::max(longest, st.last_frame - st.first_frame + 1);
    }
    char facts[160];
    // An empty tape would divide by zero, so its share is given as 0; otherwise 3 damaged frames
    // of 400 print as 0.75%.
    std::snprintf(facts, sizeof facts,
                  " The longest stretch: %s (%s); %.2f%% of the frames damaged; %s lost.",
                  Counted(longest, "frame").c_str(), Seconds(longest, d.info).c_str(),
                  s.frames == 0 ? 0.0 : 100.0 * s.damaged_frames / s.frames,
                  Counted(lost, "picture").c_str());
    *out += facts;
    *out += v == TAVDV_VERDICT_RECAPTURE
                ? " A recapture is advised when a picture is lost, a stretch lasts a second or "
                  "more, or damage touches 1% of the frames: capture the tape again, on a "
                  "cleaned deck."
                : " The damage is small and short: a recapture is unlikely to be worth it.";
  }
  *out += "</p>\n";
  // Written whatever the verdict says. clogged_head comes with the summary; here the two error
  // counts only choose which side to name, and a tie names the even one.
  if (s.clogged_head != 0) {
    const bool even = s.even_sequence_video_errors >= s.odd_sequence_video_errors;
    *out += std::string("<p class=\"clogged\" id=\"clogged-head\">The video errors lie on the ") +
            (even ? "even" : "odd") +
            " DIF sequences only: one head's tracks. That is the mark of a clogged head rather "
            "than of damaged tape; clean the heads and capture again.</p>\n";
  }
  const std::string note = TimecodeNote(s);
  if (!note.empty()) *out += "<p class=\"note\">Note: " + HtmlText(note) + ".</p>\n";
  *out += "</section>\n";
}

void Recordings(const ReportData& d, std::string* out) {
  *out += "<section id=\"recordings\"><h2>Recordings and scenes</h2>\n";
  // The page numbers recordings from 1, while ReportPicture::recording counts from 0. The picture
  // list is gone through once for each recording to pick out its own.
  for (size_t r = 0; r < d.recordings.size(); ++r) {
    const tavdv_recording& rec = d.recordings[r];
    // In the heading below, an end date is added only if it differs from the start date, and
    // without a start date no date is written at all.
    const std::string from = RecordedText(rec.recorded_first);
    const std::string to = RecordedText(rec.recorded_last);
    *out +=
        "<div class=\"recording\" data-recording=\"" + std::to_string(r + 1) + "\" data-first=\"" +
        I64(rec.first_frame) + "\" data-last=\"" + I64(rec.last_frame) + "\">\n<h3>Recording " +
        std::to_string(r + 1) + ": frames " + I64(rec.first_frame) + "–" + I64(rec.last_frame) +
        ", " + HtmlText(OrDash(TapeTimecode(rec.timecode_in))) + " – " +
        HtmlText(OrDash(TapeTimecode(rec.timecode_out))) +
        (from.empty() ? "" : ", " + HtmlText(from) + (to != from ? " – " + HtmlText(to) : "")) +
        (rec.reasons != 0 ? " <span class=\"why\">(" + HtmlText(BreakText(rec.reasons)) + ")</span>"
                          : "") +
        "</h3>\n";
    // The strip is opened by the first picture that belongs here, so a recording without pictures
    // gets no empty strip. The same flag decides at the end whether one or two elements are
    // closed; the two places have to change together.
    bool any = false;
    for (const ReportPicture& p : d.pictures) {
      if (p.recording != r) continue;
      if (!any) *out += "<div class=\"strip\">";
      any = true;
      // The dash is for the visible caption only; data-timecode keeps the empty text, so that the
      // attribute does not hold a dash as if it were a timecode.
      const std::string caption = OrDash(p.timecode);
      *out += "<figure class=\"thumb\" tabindex=\"0\" data-frame=\"" + I64(p.frame) +
              "\" data-frames=\"" + I64(p.frames) + "\" data-timecode=\"" + HtmlText(p.timecode) +
              "\"";
      // A frame that could not be decoded has neither JPEG: the large picture's attribute is left
      // out and the text box takes the thumbnail's place.
      if (!p.largeJpeg.empty()) *out += " data-large=\"" + JpegUri(p.largeJpeg) + "\"";
      *out += ">";
      *out += p.thumbnailJpeg.empty() ? "<div class=\"nopicture\">cannot be decoded</div>"
                                      : "<img alt=\"frame " + I64(p.frame) + "\" src=\"" +
                                            JpegUri(p.thumbnailJpeg) + "\">";
      *out += "<figcaption>" + HtmlText(caption) + "<br><small>frame " + I64(p.frame) +
              "</small></figcaption></figure>";
    }
    *out += any ? "</div></div>\n" : "</div>\n";
  }
  *out += "</section>\n";
}

// Rows keep the order of d.damage; the "worst first" of the heading rests on how that list was
// filled, as nothing is sorted here.
void DamageTable(const ReportData& d, std::string* out) {
  *out += "<section id=\"damage\"><h2>Damage, worst first</h2>\n";
  // This way out closes the section itself, since the closing text at the end is not reached.
  if (d.damage.empty()) {
    *out += "<p>No damaged frames.</p></section>\n";
    return;
  }
  *out +=
      "<table class=\"damage\" id=\"damage-table\"><thead><tr><th>frames</th><th>length</th>"
      "<th>timecode</th><th>video blocks in error</th><th>concealed</th><th>even / odd "
      "sequences</th><th>audio error samples</th><th>pictures lost</th></tr></thead><tbody>\n";
  for (const tavdv_damage_stretch& s : d.damage) {
    const int64_t length = s.last_frame - s.first_frame + 1;
    std::string tc;
    // The stretch's start is checked against the frame list before it is used as an index; outside
    // it the timecode cell shows a dash.
    if (s.first_frame >= 0 && s.first_frame < static_cast<int64_t>(d.frames.size())) {
      tc = TapeTimecode(d.frames[static_cast<size_t>(s.first_frame)].metadata.timecode);
    }
    *out += "<tr data-first=\"" + I64(s.first_frame) + "\" data-last=\"" + I64(s.last_frame) +
            "\"><td>" + I64(s.first_frame) + (length > 1 ? "–" + I64(s.last_frame) : "") +
            "</td><td>" + Counted(length, "frame") + " (" + Seconds(length, d.info) + ")</td><td>" +
            HtmlText(OrDash(tc)) + "</td><td>" + std::to_string(s.error_video_blocks) +
            "</td><td>" + std::to_string(s.concealed_video_blocks) + "</td><td>" +
            std::to_string(s.even_sequence_errors) + " / " + std::to_string(s.odd_sequence_errors) +
            "</td><td>" + std::to_string(s.audio_error_samples) + "</td><td>" + I64(s.lost_frames) +
            "</td></tr>\n";
  }
  *out += "</tbody></table></section>\n";
}

// A JSON array written item by item: "[" then the items with commas between them; the
// closing bracket is the caller's.
class JsonList {
 public:
  // The item must already be valid JSON: numbers go in as text, strings only after JsonString or
  // as fixed words set in quotes. The comma comes before each item but the first, so none is left
  // hanging at the end.
  void Add(const std::string& item) {
    text_ += (empty_ ? "" : ",") + item;
    empty_ = false;
  }
  // Without the closing bracket, which each user has to append; forgetting it breaks the whole
  // data block, not just this list.
  const std::string& Open() const { return text_; }

 private:
  std::string text_ = "[";
  bool empty_ = true;
};

std::string RecordingsJson(const std::vector<tavdv_recording>& recordings) {
  JsonList list;
  for (const tavdv_recording& rec : recordings) {
    list.Add("{\"first\":" + I64(rec.first_frame) + ",\"last\":" + I64(rec.last_frame) +
             ",\"tcIn\":" + JsonString(TapeTimecode(rec.timecode_in)) +
             ",\"tcOut\":" + JsonString(TapeTimecode(rec.timecode_out)) +
             ",\"from\":" + JsonString(RecordedText(rec.recorded_first)) +
             ",\"to\":" + JsonString(RecordedText(rec.recorded_last)) + "}");
  }
  return list.Open() + "]";
}

// The scene cuts within recordings (a recording's start is drawn as the recording).
std::string CutsJson(const std::vector<tavdv_scene>& scenes) {
  JsonList list;
  for (const tavdv_scene& s : scenes) {
    if (!s.recording_start) list.Add(I64(s.first_frame));
  }
  return list.Open() + "]";
}

// [first,last] pairs of frame stretches.
template <typename Stretch>
std::string StretchesJson(const std::vector<Stretch>& stretches) {
  // Works for any type with first_frame and last_frame, here the silences of the audio and the
  // damage stretches. The last frame belongs to the stretch, so a single frame 7 is [7,7].
  JsonList list;
  for (const Stretch& s : stretches)
    list.Add("[" + I64(s.first_frame) + "," + I64(s.last_frame) + "]");
  return list.Open() + "]";
}

std::string AudioJson(const std::vector<ReportAudio>& audio) {
  JsonList list;
  for (const ReportAudio& s : audio) {
    // One inner list for each stream, with a peak for each frame and no frame numbers: the
    // position in the array is the frame. Its bracket is closed by the text that follows
    // peaks.Open().
    JsonList peaks;
    for (const uint16_t peak : s.peaks) peaks.Add(std::to_string(peak));
    list.Add("{\"stream\":" + std::to_string(s.stream) + ",\"peaks\":" + peaks.Open() +
             "],\"silences\":" + StretchesJson(s.silences) + "}");
  }
  return list.Open() + "]";
}

// The video blocks in error or concealed of one frame, on its even and its odd DIF sequences.
void SequenceErrors(const tavdv_tape_frame& f, uint32_t* even, uint32_t* odd) {
  *even = 0;
  *odd = 0;
  // The count is capped at TAVDV_MAX_DIF_SEQUENCES, so that a larger sequences value cannot lead
  // past the arrays. Errors and concealments add up by the parity of q: sums of 2, 0, 5 and 1 on
  // sequences 0 to 3 give even 7 and odd 1.
  for (uint32_t q = 0; q < std::min<uint32_t>(f.blocks.sequences, TAVDV_MAX_DIF_SEQUENCES); ++q) {
    const uint32_t bad =
        static_cast<uint32_t>(f.blocks.video_error_blocks[q]) + f.blocks.video_concealed_blocks[q];
    *(q % 2 == 0 ? even : odd) += bad;
  }
}

// A frame whose picture is not the tape's: unreadable, not DV, blank or concealed.
bool PictureLost(const tavdv_tape_frame& f) {
  // Any one of the four is enough. This fills the data block's list of lost frames only; the
  // number in the verdict text is the sum of the stretches' lost_frames, so a change here does not
  // alter it.
  return f.read_result != TAVDV_OK || f.metadata_result == TAVDV_METADATA_E_NOT_DV ||
         f.metadata.blank || (f.flags & TAVDV_TAPE_VIDEO_CONCEALED) != 0;
}

// What jumps at a frame: "timecode", "date", both, or nullptr for nothing.
const char* JumpAt(const tavdv_tape_frame& f) {
  // Either source counts: the frame's own flag, or a recording break at this frame with that
  // reason.
  const bool tcJump = (f.flags & TAVDV_TAPE_TIMECODE_NONCONSECUTIVE) != 0 ||
                      (f.break_reasons & TAVDV_BREAK_TIMECODE) != 0;
  const bool dateJump = (f.flags & TAVDV_TAPE_DATE_TIME_NONCONSECUTIVE) != 0 ||
                        (f.break_reasons & TAVDV_BREAK_DATE_TIME) != 0;
  if (tcJump && dateJump) return "timecode and date";
  if (tcJump) return "timecode";
  return dateJump ? "date" : nullptr;
}

// The per-frame arrays and the lists of frames where something happens.
std::string FrameSeriesJson(const std::vector<tavdv_tape_frame>& frames) {
  // even, odd, audio and tc get an item for every frame and must stay equally long, since their
  // index stands for the frame. lost, dates and jumps get items only where something happens, and
  // so carry the frame number.
  JsonList even, odd, audio, tc, lost, dates, jumps;
  // A start value unlike any date text, so that the first frame gets an entry even when it has no
  // date; starting from the empty text would leave out an undated beginning.
  std::string lastDate = "\x01";
  for (const tavdv_tape_frame& f : frames) {
    uint32_t e = 0;
    uint32_t o = 0;
    SequenceErrors(f, &e, &o);
    even.Add(std::to_string(e));
    odd.Add(std::to_string(o));
    // Widened before the addition, so that the sum of both counts is made in 64 bits.
    audio.Add(std::to_string(static_cast<uint64_t>(f.metadata.audio_error_samples[0]) +
                             f.metadata.audio_error_samples[1]));
    tc.Add(JsonString(TapeTimecode(f.metadata.timecode)));
    if (PictureLost(f)) lost.Add(I64(f.frame));
    // Only changes are written, and an entry holds until the next one: one date on frames 0 to 99
    // and another from 100 on make two entries, at 0 and 100.
    const std::string date = RecordedText(f.metadata.recorded);
    if (date != lastDate) {
      dates.Add("[" + I64(f.frame) + "," + JsonString(date) + "]");
      lastDate = date;
    }
    const char* jump = JumpAt(f);
    // JumpAt returns fixed words without quotes or backslashes, which is why they can stand
    // between plain quotes without JsonString.
    if (jump != nullptr) jumps.Add("[" + I64(f.frame) + ",\"" + jump + "\"]");
  }
  // A run of members without the outer braces: DataBlock sets it between its own members and
  // supplies the comma on either side.
  return "\"even\":" + even.Open() + "],\"odd\":" + odd.Open() +
         "],\"audioErrors\":" + audio.Open() + "],\"timecodes\":" + tc.Open() +
         "],\"lost\":" + lost.Open() + "],\"dates\":" + dates.Open() +
         "],\"jumps\":" + jumps.Open() + "]";
}

// Inside a script element nothing may close it.
std::string ScriptSafe(const std::string& json) {
  std::string safe;
  safe.reserve(json.size());
  for (const char c : json) {
    // In JSON this character can occur only inside strings, where the escape stands for the same
    // character; a parser gives back the text unchanged, while the HTML parser sees no tag in it.
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

// The data block the script draws from: per-frame arrays, runs and lists, all numbers but the
// timecodes and dates.
std::string DataBlock(const ReportData& d) {
  // The rate goes in as its two integers, because a quotient such as 30000/1001 has no exact
  // decimal form. The escaping is done once, over the finished text, so that no part added here
  // can miss it.
  const std::string j =
      "{\"frames\":" + std::to_string(d.frames.size()) + ",\"rate\":[" +
      std::to_string(d.info.frame_rate_num) + "," + std::to_string(d.info.frame_rate_den) +
      "],\"recordings\":" + RecordingsJson(d.recordings) + ",\"cuts\":" + CutsJson(d.scenes) + "," +
      FrameSeriesJson(d.frames) + ",\"damage\":" + StretchesJson(d.damage) +
      ",\"audio\":" + AudioJson(d.audio) + "}";
  return ScriptSafe(j);
}

}  // namespace

std::string RenderReportPage(const ReportData& d) {
  // The policy in the head lets the page load nothing from outside: images only from data: URIs,
  // styles and scripts only inline. Anything added later as a separate file or a remote address
  // would be blocked by the browser.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"tavdv " TAVDV_VERSION_STRING "\">\n<title>" +
      HtmlText(d.file) + " – tavdv report</title>\n<style>" + kReportStyle +
      "</style></head><body>\n";
  Header(d, &out);
  Verdict(d, &out);
  // The timeline and audio elements are written empty, as the script draws into them; their ids
  // and the legend's classes are shared with the style sheet and script, so a renaming has to
  // reach both.
  out +=
      "<section id=\"timeline-section\"><h2>Timeline</h2>\n"
      "<div class=\"legend\"><span class=\"key band\"></span>recording "
      "<span class=\"key cut\"></span>scene cut <span class=\"key even\"></span>video blocks "
      "in error, even sequences (up) <span class=\"key odd\"></span>odd sequences (down) "
      "<span class=\"key audioerr\"></span>audio error samples <span class=\"key "
      "silence\"></span>silence <span class=\"key jump\"></span>timecode/date jump</div>\n"
      "<div id=\"timeline\"></div>\n<div id=\"point\" class=\"point\">Point at the timeline "
      "for a frame's details; click to keep them.</div>\n</section>\n"
      "<section id=\"audio-section\"><h2>Audio levels (peak per frame)</h2>\n"
      "<div id=\"audio\"></div></section>\n";
  Recordings(d, &out);
  DamageTable(d, &out);
  // The data block stands before the script because an inline script runs as soon as it is parsed
  // and finds only the elements above it. Its JSON type keeps the browser from running it. The
  // style sheet and script go in unescaped, so neither may contain the closing tag of its own
  // element.
  out +=
      "<div id=\"viewer\" class=\"viewer\" hidden><figure><img id=\"viewer-image\" "
      "alt=\"\"><figcaption id=\"viewer-caption\"></figcaption></figure></div>\n"
      "<footer>Made by tavdv " TAVDV_VERSION_STRING
      " from the frames' own metadata; pictures are the first frame of each scene.</footer>\n"
      "<script type=\"application/json\" id=\"report-data\">" +
      DataBlock(d) + "</script>\n<script>" + kReportScript + "</script>\n</body></html>\n";
  return out;
}

}  // namespace tavdv
