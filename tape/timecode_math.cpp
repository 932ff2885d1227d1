// Timecode labels and civil dates as counts, and their text.
#include "tape/timecode_math.h"

#include <cstdio>

namespace tavtape {

int64_t TimecodeCount(const tavdv_timecode& tc, bool is625) {
  if (!tc.present || !tc.plausible) return kNoCount;
  const int64_t fps = is625 ? 25 : 30;
  const int64_t minutes = tc.hours * 60 + tc.minutes;
  int64_t count = (minutes * 60 + tc.seconds) * fps + tc.frames;
  if (tc.drop_frame) count -= 2 * (minutes - minutes / 10);
  return count;
}

bool TimecodeContinues(int64_t a, int64_t b, int64_t frames, bool is625, int64_t perLabel) {
  const int64_t day = (is625 ? 25 : 30) * 86400LL;
  const int64_t step = b - a;
  // Where in its pair the first frame lies is not known: either rounding of the labels.
  const auto labels = [&](int64_t s) {
    return s * perLabel == frames || (s * perLabel < frames && (s + 1) * perLabel > frames) ||
           ((s - 1) * perLabel < frames && s * perLabel > frames);
  };
  // Labels of a drop-frame day are fewer than 30 x 86400: wrap by both.
  return labels(step) || labels(step + day) || labels(step + day - 2 * (1440 - 144));
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool RecordedSeconds(const tavdv_datetime& r, double framePeriod, double* seconds) {
  if (r.date_source == TAVDV_FROM_NONE || r.time_source == TAVDV_FROM_NONE) return false;
  const double day = static_cast<double>(DaysFromCivil(r.year, r.month, r.day));
  *seconds = day * 86400.0 + r.hours * 3600.0 + r.minutes * 60.0 + r.seconds +
             (r.has_frames ? r.frames * framePeriod : 0.0);
  return true;
}

namespace {

std::string Clock(long long h, long long m, long long s, char sep, long long f) {
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", h, m, s, sep, f);
  return text;
}

}  // namespace

std::string TimecodeText(const tavdv_timecode& tc) {
  if (!tc.present || !tc.plausible) return "";
  return Clock(tc.hours, tc.minutes, tc.seconds, tc.drop_frame ? ';' : ':', tc.frames);
}

std::string DateTimeText(const tavdv_datetime& when) {
  char date[16] = "";
  char time[16] = "";
  if (when.date_source != TAVDV_FROM_NONE) {
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", when.year % 10000u, when.month % 100u,
                  when.day % 100u);
  }
  if (when.time_source != TAVDV_FROM_NONE) {
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", when.hours % 100u, when.minutes % 100u,
                  when.seconds % 100u);
  }
  if (date[0] != '\0' && time[0] != '\0') return std::string(date) + " " + time;
  return std::string(date) + time;
}

std::string FrameTimecodeText(int64_t frame, uint32_t num, uint32_t den) {
  if (frame < 0) frame = 0;
  if (den == 0) den = 1;
  int64_t fps = (static_cast<int64_t>(num) + den / 2) / den;
  if (fps <= 0) fps = 1;
  // 29.97 and 59.94 frames/s drop 2 and 4 labels at the start of each minute but every tenth,
  // so that the labels keep to the clock.
  const int64_t drop = den == 1001 && num % 30000 == 0 ? 2 * static_cast<int64_t>(num / 30000) : 0;
  if (drop > 0) {
    // Counted per ten minutes, so that no sum overflows for any frame number.
    const int64_t tenMinutes = 600 * fps - 9 * drop;
    const int64_t droppingMinute = 60 * fps - drop;
    const int64_t tens = frame / tenMinutes;
    const int64_t rest = frame % tenMinutes;
    const int64_t label = rest + (rest >= drop ? drop * ((rest - drop) / droppingMinute) : 0);
    const int64_t seconds = tens * 600 + label / fps;
    return Clock(seconds / 3600, (seconds / 60) % 60, seconds % 60, ';', label % fps);
  }
  const int64_t seconds = frame / fps;
  return Clock(seconds / 3600, (seconds / 60) % 60, seconds % 60, ':', frame % fps);
}

}  // namespace tavtape
