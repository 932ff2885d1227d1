// Parsing and resolving positions.
#include "frame_position.h"

#include <cmath>
#include <cstdlib>

#include "args.h"

namespace tavdv {

namespace {

bool Digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// H:MM:SS or H:MM:SS.fff (hours of any number of digits): time from the file's start, in
// seconds. False for any other text.
bool ParseClockTime(const std::string& text, double* seconds) {
  const size_t first = text.find(':');
  if (first == std::string::npos || text.size() < first + 6 || text[first + 3] != ':') {
    return false;
  }
  const std::string hours = text.substr(0, first);
  const std::string minutes = text.substr(first + 1, 2);
  const std::string whole = text.substr(first + 4, 2);
  const std::string rest = text.substr(first + 6);
  if (!Digits(hours) || hours.size() > 6 || !Digits(minutes) || !Digits(whole)) return false;
  if (!rest.empty() && (rest[0] != '.' || rest.size() > 10 || !Digits(rest.substr(1)))) {
    return false;
  }
  const int m = std::atoi(minutes.c_str());
  const int s = std::atoi(whole.c_str());
  if (m > 59 || s > 59) return false;
  *seconds =
      std::atoi(hours.c_str()) * 3600.0 + m * 60.0 + std::strtod((whole + rest).c_str(), nullptr);
  return true;
}

}  // namespace

bool ParsePosition(const std::string& text, Position* position) {
  if (Digits(text)) {
    position->kind = Position::kFrame;
    return ParseInt64(text, &position->frame);
  }
  if (text.size() > 1 && text.back() == 's') {
    const std::string number = text.substr(0, text.size() - 1);
    const size_t dot = number.find('.');
    const std::string whole = number.substr(0, dot);
    const std::string part = dot == std::string::npos ? "0" : number.substr(dot + 1);
    if ((!whole.empty() && !Digits(whole)) || !Digits(part) ||
        (whole.empty() && dot == std::string::npos) || number.size() > 18) {
      return false;
    }
    position->kind = Position::kSeconds;
    position->seconds = std::strtod(number.c_str(), nullptr);
    return true;
  }
  double clock = 0;
  if (ParseClockTime(text, &clock)) {
    position->kind = Position::kSeconds;
    position->seconds = clock;
    return true;
  }
  // HH:MM:SS:FF, the last separator ':' or ';' (drop-frame).
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || (text[8] != ':' && text[8] != ';')) {
    return false;
  }
  const std::string parts[4] = {text.substr(0, 2), text.substr(3, 2), text.substr(6, 2),
                                text.substr(9, 2)};
  uint32_t values[4];
  for (int i = 0; i < 4; ++i) {
    if (!Digits(parts[i])) return false;
    values[i] = static_cast<uint32_t>(std::atoi(parts[i].c_str()));
  }
  if (values[0] > 23 || values[1] > 59 || values[2] > 59 || values[3] > 29) return false;
  position->kind = Position::kTimecode;
  position->hours = values[0];
  position->minutes = values[1];
  position->seconds2 = values[2];
  position->frames = values[3];
  return true;
}

bool ResolvePosition(const Position& position, uint32_t num, uint32_t den,
                     const std::vector<tavdv_tape_frame>& facts, int64_t* frame,
                     std::string* error) {
  if (position.kind == Position::kFrame) {
    *frame = position.frame;
    return true;
  }
  if (position.kind == Position::kSeconds) {
    // Far past any file (and within int64_t): the caller reports it as outside.
    const double frames = std::floor(position.seconds * num / den + 1e-9);
    *frame = frames > 1e15 ? static_cast<int64_t>(1e15) : static_cast<int64_t>(frames);
    return true;
  }
  bool anyTimecode = false;
  for (size_t n = 0; n < facts.size(); ++n) {
    const tavdv_timecode& tc = facts[n].metadata.timecode;
    if (facts[n].read_result != 0 || facts[n].metadata_result != 0 || !tc.present ||
        !tc.plausible) {
      continue;
    }
    anyTimecode = true;
    if (tc.hours == position.hours && tc.minutes == position.minutes &&
        tc.seconds == position.seconds2 && tc.frames == position.frames) {
      *frame = static_cast<int64_t>(n);
      return true;
    }
  }
  if (anyTimecode) {
    *error = "no frame of the file carries the recorded timecode";
    return false;
  }
  // No recorded timecode: count from 00:00:00:00 at the first frame, as the tool's own
  // timecodes do (drop-frame at 29.97 and 59.94 frames/s: 2 and 4 labels a minute).
  const int64_t fps = (static_cast<int64_t>(num) + den / 2) / den;
  const int64_t minutes = position.hours * 60 + position.minutes;
  int64_t count = (minutes * 60 + position.seconds2) * fps + position.frames;
  if (den == 1001 && num % 30000 == 0) count -= 2 * (num / 30000) * (minutes - minutes / 10);
  *frame = count;
  return true;
}

}  // namespace tavdv
