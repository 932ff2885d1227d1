// Date and caption cues of a tape, and SRT.
#include "tape/subtitles.h"

#include <cstdio>

#include "tape/timecode_math.h"

namespace tavtape {

namespace {

bool Readable(const tavdv_tape_frame& f) {
  return f.read_result == 0 && f.metadata_result == 0 && !f.metadata.blank;
}

std::string DateOf(const tavdv_tape_frame& f) {
  if (!Readable(f)) return "";
  const tavdv_datetime& r = f.metadata.recorded;
  if (r.date_source == TAVDV_FROM_NONE || r.time_source == TAVDV_FROM_NONE) return "";
  return DateTimeText(r);
}

// The EIA-608 basic characters that differ from ASCII, as UTF-8.
const char* BasicCharacter(uint8_t c) {
  switch (c) {
    case 0x2A:
      return "\xC3\xA1";  // a acute
    case 0x5C:
      return "\xC3\xA9";  // e acute
    case 0x5E:
      return "\xC3\xAD";  // i acute
    case 0x5F:
      return "\xC3\xB3";  // o acute
    case 0x60:
      return "\xC3\xBA";  // u acute
    case 0x7B:
      return "\xC3\xA7";  // c cedilla
    case 0x7C:
      return "\xC3\xB7";  // division sign
    case 0x7D:
      return "\xC3\x91";  // N tilde
    case 0x7E:
      return "\xC3\xB1";  // n tilde
    case 0x7F:
      return "\xE2\x96\x88";  // solid block
    default:
      return nullptr;
  }
}

// The special characters (0x11 0x30..0x3F), as UTF-8.
const char* const kSpecial[16] = {"\xC2\xAE",     "\xC2\xB0", "\xC2\xBD", "\xC2\xBF",
                                  "\xE2\x84\xA2", "\xC2\xA2", "\xC2\xA3", "\xE2\x99\xAA",
                                  "\xC3\xA0",     " ",        "\xC3\xA8", "\xC3\xA2",
                                  "\xC3\xAA",     "\xC3\xAE", "\xC3\xB4", "\xC3\xBB"};

// The caption decoder of one channel: the memory being written and the one shown.
class CaptionDecoder {
 public:
  explicit CaptionDecoder(std::vector<Cue>* cues) : cues_(cues) {}

  void Pair(int64_t frame, uint8_t a, uint8_t b) {
    a &= 0x7F;
    b &= 0x7F;
    if (a == 0 && b == 0) return;  // padding
    if (a >= 0x10 && a <= 0x1F) {
      // Control codes come twice; the repeat in the next pair is the same code.
      const bool repeat = a == lastA_ && b == lastB_;
      lastA_ = a;
      lastB_ = b;
      if (repeat) return;
      if ((a & 0x08) != 0) {  // channel 2 (CC2): not this decoder's
        other_ = true;
        return;
      }
      other_ = false;
      Control(frame, a, b);
      return;
    }
    lastA_ = lastB_ = 0;
    if (other_) return;
    Character(a);
    if (b >= 0x20) Character(b);
  }

  void Finish(int64_t end) { Show(end, ""); }

 private:
  enum Mode { kPopOn, kRollUp, kPaintOn };

  void Control(int64_t frame, uint8_t a, uint8_t b) {
    const uint8_t base = a & 0x77;  // fields 1 and 2 share the codes but for one bit
    if (base == 0x14 && b >= 0x20 && b <= 0x2F) {
      Command(frame, b);
    } else if (a == 0x11 && b >= 0x30 && b <= 0x3F) {
      Text() += kSpecial[b - 0x30];
    } else if (a == 0x11 && b >= 0x20 && b <= 0x2F) {
      Text() += ' ';  // a mid-row code takes a space
    } else if ((a == 0x12 || a == 0x13) && b >= 0x20 && b <= 0x3F) {
      // An extended character replaces the standard one sent before it.
      std::string& text = Text();
      if (!text.empty()) text.pop_back();
      text += '?';
    } else if (b >= 0x40 && b <= 0x7F) {
      // A preamble address code places the cursor: a new row.
      NewRow();
    }
  }

  void Command(int64_t frame, uint8_t b) {
    switch (b) {
      case 0x20:  // resume caption loading
        mode_ = kPopOn;
        break;
      case 0x25:  // roll-up, 2 to 4 rows
      case 0x26:
      case 0x27:
        mode_ = kRollUp;
        rollRows_ = b - 0x23;
        break;
      case 0x29:  // resume direct captioning
        mode_ = kPaintOn;
        break;
      case 0x21: {  // backspace
        std::string& text = Text();
        if (!text.empty()) text.pop_back();
        break;
      }
      case 0x2C:  // erase displayed memory
        if (mode_ != kPopOn) Commit(frame);
        shown_.clear();
        Show(frame, "");
        break;
      case 0x2D:  // carriage return
        if (mode_ != kPopOn) Commit(frame);
        break;
      case 0x2E:  // erase non-displayed memory
        loading_.clear();
        break;
      case 0x2F:  // end of caption: the loaded caption is shown
        shown_.swap(loading_);
        loading_.clear();
        Show(frame, Joined(shown_));
        break;
      default:
        break;
    }
  }

  // The row being written: in pop-on mode of the memory loaded, else of the live one.
  std::string& Text() {
    std::vector<std::string>& rows = mode_ == kPopOn ? loading_ : live_;
    if (rows.empty()) rows.emplace_back();
    return rows.back();
  }

  void Character(uint8_t c) {
    if (c < 0x20) return;
    const char* special = BasicCharacter(c);
    std::string& text = Text();
    if (special != nullptr) {
      text += special;
    } else {
      text += static_cast<char>(c);
    }
  }

  void NewRow() {
    std::vector<std::string>& rows = mode_ == kPopOn ? loading_ : live_;
    if (!rows.empty() && !rows.back().empty()) rows.emplace_back();
  }

  // Roll-up and paint-on: the rows written so far join those shown.
  void Commit(int64_t frame) {
    bool any = false;
    for (std::string& row : live_) {
      if (row.empty()) continue;
      shown_.push_back(row);
      any = true;
    }
    live_.clear();
    if (!any) return;
    const size_t keep = mode_ == kRollUp ? static_cast<size_t>(rollRows_) : shown_.size();
    while (shown_.size() > keep) shown_.erase(shown_.begin());
    Show(frame, Joined(shown_));
  }

  static std::string Joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) {
      size_t first = row.find_first_not_of(' ');
      size_t last = row.find_last_not_of(' ');
      if (first == std::string::npos) continue;
      if (!text.empty()) text += '\n';
      text += row.substr(first, last - first + 1);
    }
    return text;
  }

  // What is shown changes at frame: the cue on screen ends, a new one begins.
  void Show(int64_t frame, const std::string& text) {
    if (!onScreen_.empty() && frame > since_) cues_->push_back({since_, frame, onScreen_});
    onScreen_ = text;
    since_ = frame;
  }

  std::vector<Cue>* cues_;
  Mode mode_ = kPopOn;
  int rollRows_ = 2;
  std::vector<std::string> loading_, live_, shown_;
  std::string onScreen_;
  int64_t since_ = 0;
  uint8_t lastA_ = 0, lastB_ = 0;
  bool other_ = false;
};

// Milliseconds of frame n, rounded: 40 or 1001/30 ms a frame, or a half of that at twice the
// rate.
std::string SrtTime(int64_t frame, bool is625, int64_t rateMultiple) {
  const int64_t ms = is625 ? (frame * 40 + rateMultiple / 2) / rateMultiple
                           : (frame * 1001 + 15 * rateMultiple) / (30 * rateMultiple);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace

std::vector<Cue> DateCues(const std::vector<tavdv_tape_frame>& frames, bool is625,
                          uint32_t rateMultiple) {
  std::vector<Cue> cues;
  for (size_t n = 0; n < frames.size(); ++n) {
    const std::string text = DateOf(frames[n]);
    if (text.empty()) continue;
    if (!cues.empty() && cues.back().text == text) {
      cues.back().end = frames[n].frame + 1;
    } else {
      cues.push_back({frames[n].frame, frames[n].frame + 1, text});
    }
  }
  const int64_t second = (is625 ? 25 : 30) * static_cast<int64_t>(rateMultiple);
  for (size_t i = 0; i + 1 < cues.size(); ++i) {
    if (cues[i + 1].first - cues[i].end <= second) cues[i].end = cues[i + 1].first;
  }
  return cues;
}

std::vector<Cue> CaptionCues(const std::vector<tavdv_tape_frame>& frames) {
  std::vector<Cue> cues;
  CaptionDecoder decoder(&cues);
  for (const tavdv_tape_frame& f : frames) {
    if (!Readable(f) || !f.blocks.has_closed_caption) continue;
    decoder.Pair(f.frame, f.blocks.closed_caption[0], f.blocks.closed_caption[1]);
  }
  if (!frames.empty()) decoder.Finish(frames.back().frame + 1);
  return cues;
}

std::string SrtText(const std::vector<Cue>& cues, bool is625, uint32_t rateMultiple) {
  const int64_t multiple = rateMultiple > 1 ? rateMultiple : 1;
  std::string text;
  for (size_t i = 0; i < cues.size(); ++i) {
    text += std::to_string(i + 1) + "\n" + SrtTime(cues[i].first, is625, multiple) + " --> " +
            SrtTime(cues[i].end, is625, multiple) + "\n" + cues[i].text + "\n\n";
  }
  return text;
}

}  // namespace tavtape
