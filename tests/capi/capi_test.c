/* The C API as a C program uses it: only tavdv.h and the shared library, on the DV files the
 * test set-up makes. Usage: capi_test TESTDATA_DIR SCRATCH_DIR. Every failed check is printed;
 * the exit status is the number of them (capped at 100). */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavdv/tavdv.h>
#include <tavdv/tavdv_film.h>
#include <tavdv/tavdv_merge.h>
#include <tavdv/tavdv_tape.h>

static int failures = 0;

#define CHECK(condition)                                                                 \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      ++failures;                                                                        \
      fprintf(stderr, "%s:%d: %s: check failed: %s\n", __FILE__, __LINE__, current_case, \
              #condition);                                                               \
    }                                                                                    \
  } while (0)
#define CHECK_CODE(call, expected)                                                         \
  do {                                                                                     \
    const tavdv_result got_ = (call);                                                      \
    if (got_ != (expected)) {                                                              \
      ++failures;                                                                          \
      fprintf(stderr, "%s:%d: %s: %s gave %s (0x%08x), expected %s\n", __FILE__, __LINE__, \
              current_case, #call, tavdv_result_name(got_), (unsigned)got_,                \
              tavdv_result_name(expected));                                                \
    }                                                                                      \
  } while (0)

static const char* current_case = "";
static const char* data_dir = "";
static const char* scratch_dir = "";

static char* path_of(const char* dir, const char* name) {
  static char paths[8][4096];
  static int next = 0;
  char* path = paths[next++ % 8];
  snprintf(path, sizeof paths[0], "%s/%s", dir, name);
  return path;
}

/* The whole file, or NULL; *size receives its length. */
static unsigned char* read_file(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  unsigned char* bytes = NULL;
  long length = 0;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (length = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
    bytes = malloc((size_t)length);
    if (bytes != NULL && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
      free(bytes);
      bytes = NULL;
    }
  }
  fclose(f);
  *size = (size_t)length;
  return bytes;
}

static int write_file(const char* path, const unsigned char* bytes, size_t size) {
  FILE* f = fopen(path, "wb");
  int ok = f != NULL && fwrite(bytes, 1, size, f) == size;
  if (f != NULL && fclose(f) != 0) ok = 0;
  return ok;
}

static tavdv_decoder* open_or_report(const char* path, const tavdv_open_settings* settings) {
  tavdv_decoder* dv = NULL;
  const tavdv_result rc = tavdv_open(&dv, path, settings);
  if (rc != TAVDV_OK) {
    ++failures;
    fprintf(stderr, "%s: cannot open %s: %s\n", current_case, path, tavdv_result_name(rc));
  }
  return dv;
}

/* ------------------------------------------------------------------------------------------ */

static void test_open_and_stream_info(void) {
  static const struct {
    const char* name;
    uint32_t width, height, display_width, rate_num, rate_den, frame_bytes, is625, wide;
    uint32_t chroma_420, audio_streams, megabits;
  } cases[] = {
      {"ntsc_48k.dv", 720, 480, 720, 30000, 1001, 120000, 0, 0, 0, 1, 25},
      {"pal_48k.dv", 720, 576, 720, 25, 1, 144000, 1, 0, 1, 1, 25},
      {"ntsc_wide.dv", 720, 480, 720, 30000, 1001, 120000, 0, 1, 0, 1, 25},
      {"ntsc_silent.dv", 720, 480, 720, 30000, 1001, 120000, 0, 0, 0, 0, 25},
      {"dv50_625_audio.dv", 720, 576, 720, 25, 1, 288000, 1, 1, 0, 2, 50},
      /* The largest frame of the family: four DIF channels at 50 Hz, a pair in each, stored
       * 1440 wide. */
      {"dv100_1080_50.dv", 1440, 1080, 1920, 25, 1, 576000, 1, 1, 0, 4, 100},
      /* Progressive 720-line frames: two DIF channels at twice the frame rate, no audio. */
      {"dv100_720p.dv", 960, 720, 1280, 60000, 1001, 240000, 0, 1, 0, 0, 100},
  };
  size_t i;
  current_case = "open and stream info";
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const char* path = path_of(data_dir, cases[i].name);
    size_t size = 0;
    unsigned char* bytes = read_file(path, &size);
    tavdv_decoder* dv = open_or_report(path, NULL);
    tavdv_stream_info info;
    size_t raw_bytes = 0;
    free(bytes);
    if (dv == NULL) continue;
    memset(&info, 0xEE, sizeof info);
    CHECK_CODE(tavdv_get_stream_info(dv, &info), TAVDV_OK);
    CHECK(info.width == cases[i].width && info.height == cases[i].height);
    CHECK(info.display_width == cases[i].display_width && info.display_height == info.height);
    CHECK(info.frame_rate_num == cases[i].rate_num && info.frame_rate_den == cases[i].rate_den);
    CHECK(info.frame_bytes == cases[i].frame_bytes);
    CHECK(info.frame_count == (int64_t)(size / cases[i].frame_bytes));
    CHECK(info.source_frame_count == info.frame_count);
    CHECK(info.is625 == cases[i].is625 && info.wide == cases[i].wide);
    CHECK(info.chroma_420 == cases[i].chroma_420 && info.pulldown_removed == 0);
    CHECK(info.duration_ms > 0 && info.bit_rate > 0);
    /* The whole duration at the file's own rate. */
    CHECK(info.full_duration_ms ==
          (int64_t)((uint64_t)info.frame_count * 1000 * cases[i].rate_den / cases[i].rate_num));
    /* The whole frames' bits over their exact duration, not the record's whole seconds. */
    CHECK(info.exact_bit_rate ==
          (uint32_t)(((uint64_t)cases[i].frame_bytes * 8 * cases[i].rate_num +
                      cases[i].rate_den / 2) /
                     cases[i].rate_den));
    CHECK(info.audio_stream_count == cases[i].audio_streams);
    CHECK(info.megabits == cases[i].megabits && info.chroma_422 == (cases[i].megabits != 25));
    CHECK_CODE(tavdv_frame_bytes(dv, TAVDV_PIXEL_RAW_DV, &raw_bytes), TAVDV_OK);
    CHECK(raw_bytes == cases[i].frame_bytes);
    CHECK_CODE(tavdv_frame_bytes(dv, TAVDV_PIXEL_UYVY, &raw_bytes), TAVDV_OK);
    CHECK(raw_bytes == (size_t)cases[i].width * cases[i].height * 2);
    if (info.audio_stream_count >= 1) {
      CHECK(info.audio[0].index == 0 && info.audio[0].channels == 2);
      CHECK(info.audio[0].sample_rate == 48000 && info.audio[0].quantization_bits == 16);
      CHECK(info.audio[0].total_samples > 0);
    }
    tavdv_close(dv);
  }
}

static void test_open_errors(void) {
  static const struct {
    const char* what;
    const char* path;
  } bad_paths[] = {
      {"missing file", "/nonexistent/tape.dv"},
      {"empty path", ""},
  };
  const tavdv_open_settings bad_settings[] = {
      {0, TAVDV_FRAMERATE_NATIVE, -2},
      {0, TAVDV_FRAMERATE_REMOVE_PULLDOWN, 5},
      {0, 3, -1}, /* no such mode */
  };
  static const unsigned char not_dv[200000] = {0};
  tavdv_decoder* dv = NULL;
  size_t i;
  current_case = "open errors";
  for (i = 0; i < sizeof bad_paths / sizeof bad_paths[0]; ++i) {
    dv = (tavdv_decoder*)&dv; /* any value: it must come back null */
    if (tavdv_open(&dv, bad_paths[i].path, NULL) != TAVDV_E_OPEN || dv != NULL) {
      ++failures;
      fprintf(stderr, "%s: %s not refused as expected\n", current_case, bad_paths[i].what);
    }
  }
  CHECK_CODE(tavdv_open(NULL, path_of(data_dir, "ntsc_48k.dv"), NULL), TAVDV_E_INVALID_ARGUMENT);
  dv = (tavdv_decoder*)&dv;
  CHECK_CODE(tavdv_open(&dv, NULL, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK(dv == NULL);
  for (i = 0; i < sizeof bad_settings / sizeof bad_settings[0]; ++i) {
    dv = (tavdv_decoder*)&dv;
    CHECK_CODE(tavdv_open(&dv, path_of(data_dir, "ntsc_48k.dv"), &bad_settings[i]),
               TAVDV_E_INVALID_ARGUMENT);
    CHECK(dv == NULL);
  }

  /* Files that open but are no DV the library serves. */
  CHECK(write_file(path_of(scratch_dir, "zeros.dv"), not_dv, sizeof not_dv));
  CHECK_CODE(tavdv_open(&dv, path_of(scratch_dir, "zeros.dv"), NULL), TAVDV_E_ENGINE_NOT_DV);
  CHECK(dv == NULL);
  tavdv_close(NULL);
}

static void test_utf8_paths_and_open_mode(void) {
  /* Malformed UTF-8 around the name of a file that is there: a decoder that skipped, cut or
   * loosely read the bad bytes would open it. */
  static const struct {
    const char* what;
    const char* name;
  } malformed[] = {
      {"stray continuation byte", "\x80x.dv"},
      {"lead byte without its continuation", "x\xC3.dv"},
      {"sequence cut by the end", "x.dv\xE2\x82"},
      {"overlong dots", "\xC0\xAE\xC0\xAE/utf8/x.dv"},
      {"surrogate", "x\xED\xA0\x80.dv"},
      {"above U+10FFFF", "x\xF4\x90\x80\x80.dv"},
      {"five-byte form", "x\xF8\x88\x80\x80\x80.dv"},
  };
  /* "Bänd 日本 🎞.dv": two-, three- and four-byte sequences. */
  const char* name = "B\xC3\xA4nd \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x9E.dv";
  const tavdv_open_settings random_access = {1, TAVDV_FRAMERATE_NATIVE, -1};
  char folder[1024], path[4096];
  size_t size = 0, i;
  unsigned char* bytes = read_file(path_of(data_dir, "ntsc_48k.dv"), &size);
  tavdv_decoder* dv;
  tavdv_stream_info info;
  current_case = "UTF-8 paths";
  snprintf(folder, sizeof folder, "%s/utf8", scratch_dir);
  mkdir(folder, 0755);
  CHECK(bytes != NULL && write_file(path_of(folder, name), bytes, size));
  CHECK(bytes != NULL && write_file(path_of(folder, "x.dv"), bytes, size));
  free(bytes);

  dv = open_or_report(path_of(folder, name), &random_access);
  if (dv != NULL) {
    CHECK_CODE(tavdv_get_stream_info(dv, &info), TAVDV_OK);
    CHECK(info.frame_count == (int64_t)(size / 120000));
    tavdv_close(dv);
  }
  dv = open_or_report(path_of(folder, "x.dv"), NULL);
  tavdv_close(dv);
  for (i = 0; i < sizeof malformed / sizeof malformed[0]; ++i) {
    dv = (tavdv_decoder*)&dv;
    snprintf(path, sizeof path, "%s/%s", folder, malformed[i].name);
    if (tavdv_open(&dv, path, NULL) != TAVDV_E_OPEN || dv != NULL) {
      ++failures;
      fprintf(stderr, "%s: %s not refused\n", current_case, malformed[i].what);
      if (dv != (tavdv_decoder*)&dv) tavdv_close(dv);
    }
  }
}

static void test_pulldown(void) {
  static const struct {
    const char* name;
    int32_t phase;
  } cases[] = {{"film24_phase0.dv", 0}, {"film24_phase2.dv", 2}};
  size_t i;
  current_case = "pulldown removal";
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const char* path = path_of(data_dir, cases[i].name);
    const tavdv_open_settings removal = {0, TAVDV_FRAMERATE_REMOVE_PULLDOWN, cases[i].phase};
    const tavdv_open_settings no_phase = {0, TAVDV_FRAMERATE_REMOVE_PULLDOWN, -1};
    tavdv_decoder* film = open_or_report(path, &removal);
    tavdv_decoder* native = open_or_report(path, &no_phase);
    tavdv_stream_info film_info, native_info;
    size_t bytes = 0;
    unsigned char* picture;
    if (film == NULL || native == NULL) {
      tavdv_close(film);
      tavdv_close(native);
      continue;
    }
    CHECK_CODE(tavdv_get_stream_info(film, &film_info), TAVDV_OK);
    CHECK_CODE(tavdv_get_stream_info(native, &native_info), TAVDV_OK);
    CHECK(film_info.pulldown_removed == 1 && native_info.pulldown_removed == 0);
    CHECK(film_info.frame_rate_num == 24000 && film_info.frame_rate_den == 1001);
    CHECK(native_info.frame_rate_num == 30000);
    /* Four film frames in every five source frames; the file's count stays reachable. */
    CHECK(film_info.source_frame_count == native_info.frame_count);
    CHECK(film_info.frame_count >= native_info.frame_count * 4 / 5 - 1);
    CHECK(film_info.frame_count <= native_info.frame_count * 4 / 5 + 1);
    CHECK_CODE(tavdv_frame_bytes(film, TAVDV_PIXEL_BGRA32, &bytes), TAVDV_OK);
    picture = malloc(bytes + 64);
    if (picture != NULL) {
      size_t g;
      int untouched = 1;
      int64_t n;
      /* A whole cycle of film frames, split ones among them, into a buffer larger than the
       * picture: nothing lands past it. */
      memset(picture, 0xEE, bytes + 64);
      for (n = 0; n < 5; ++n) {
        CHECK_CODE(tavdv_read_frame(film, n, TAVDV_PIXEL_BGRA32, picture, bytes + 64, NULL),
                   TAVDV_OK);
      }
      for (g = bytes; g < bytes + 64; ++g) untouched &= picture[g] == 0xEE;
      CHECK(untouched);
      CHECK_CODE(tavdv_read_frame(film, film_info.frame_count - 1, TAVDV_PIXEL_BGRA32, picture,
                                  bytes, NULL),
                 TAVDV_OK);
      CHECK_CODE(
          tavdv_read_frame(film, film_info.frame_count, TAVDV_PIXEL_BGRA32, picture, bytes, NULL),
          TAVDV_E_VIDEO_READ);
    }
    free(picture);
    tavdv_close(film);
    tavdv_close(native);
  }
}

/* ------------------------------------------------------------------------------------------ */

/* The largest difference between the R, G and B components of two packed pictures (component
 * c at byte order[c] of a pixel of `step` bytes). The conversions of one frame to two layouts
 * may round differently by a few steps; a layout mixed up differs by far more. */
static int component_difference(const unsigned char* a, const int* order_a, size_t step_a,
                                const unsigned char* b, const int* order_b, size_t step_b,
                                size_t pixels) {
  size_t j;
  int c, largest = 0;
  for (j = 0; j < pixels; ++j) {
    for (c = 0; c < 3; ++c) {
      const int d = a[j * step_a + (size_t)order_a[c]] - b[j * step_b + (size_t)order_b[c]];
      if (d > largest) largest = d;
      if (-d > largest) largest = -d;
    }
  }
  return largest;
}

/* The pictures of one frame in the formats of test_frames, compared with each other and with
 * the file (a format whose buffer could not be had is null). */
static void check_layouts(unsigned char* const* pictures, const unsigned char* file,
                          size_t pixels) {
  const int rgb[3] = {0, 1, 2}, bgr[3] = {2, 1, 0};
  size_t g;
  if (pictures[0] && pictures[1] && pictures[2] && pictures[3]) {
    /* The RGB formats are one picture in four layouts; alpha is opaque. */
    CHECK(component_difference(pictures[0], bgr, 3, pictures[1], rgb, 3, pixels) <= 4);
    CHECK(component_difference(pictures[0], bgr, 3, pictures[2], bgr, 4, pixels) <= 4);
    CHECK(component_difference(pictures[1], rgb, 3, pictures[3], rgb, 4, pixels) <= 4);
    CHECK(component_difference(pictures[0], rgb, 3, pictures[1], rgb, 3, pixels) > 40);
    {
      int opaque = 1;
      for (g = 0; g < pixels; ++g)
        opaque &= pictures[2][g * 4 + 3] == 255 && pictures[3][g * 4 + 3] == 255;
      CHECK(opaque);
    }
  }
  if (pictures[4] && pictures[5]) {
    int largest = 0; /* YUY2 and UYVY: Y and chroma bytes change places */
    for (g = 0; g + 1 < pixels * 2; g += 2) {
      const int dy = abs(pictures[4][g] - pictures[5][g + 1]);
      const int dc = abs(pictures[4][g + 1] - pictures[5][g]);
      if (dy > largest) largest = dy;
      if (dc > largest) largest = dc;
    }
    CHECK(largest <= 2);
  }
  if (pictures[6]) CHECK(memcmp(pictures[6], file + 3 * 120000, 120000) == 0);
  if (pictures[7] && pictures[8]) {
    const size_t quarter = pixels / 4;
    CHECK(memcmp(pictures[7], pictures[8], pixels) == 0);
    CHECK(memcmp(pictures[7] + pixels, pictures[8] + pixels + quarter, quarter) == 0);
    CHECK(memcmp(pictures[7] + pixels + quarter, pictures[8] + pixels, quarter) == 0);
  }
}

/* A 16:9 frame's flag, from the frame itself. */
static void check_wide_flag(void) {
  uint32_t flags = 0; /* the flag must be the read's, not left over */
  tavdv_decoder* dv = open_or_report(path_of(data_dir, "ntsc_wide.dv"), NULL);
  if (dv != NULL) {
    unsigned char* picture = malloc(720 * 480 * 2);
    if (picture != NULL) {
      CHECK_CODE(tavdv_read_frame(dv, 0, TAVDV_PIXEL_UYVY, picture, 720 * 480 * 2, &flags),
                 TAVDV_OK);
      CHECK((flags & TAVDV_DECODE_INFO_WIDE) != 0);
    }
    free(picture);
    tavdv_close(dv);
  }
}

static void test_frames(void) {
  static const struct {
    uint32_t format;
    size_t bytes;
  } formats[] = {
      {TAVDV_PIXEL_BGR24, 720 * 480 * 3},    {TAVDV_PIXEL_RGB24, 720 * 480 * 3},
      {TAVDV_PIXEL_BGRA32, 720 * 480 * 4},   {TAVDV_PIXEL_RGBA32, 720 * 480 * 4},
      {TAVDV_PIXEL_YUY2, 720 * 480 * 2},     {TAVDV_PIXEL_UYVY, 720 * 480 * 2},
      {TAVDV_PIXEL_RAW_DV, 120000},          {TAVDV_PIXEL_I420, 720 * 480 * 3 / 2},
      {TAVDV_PIXEL_YV12, 720 * 480 * 3 / 2},
  };
  enum { kFormats = sizeof formats / sizeof formats[0], kGuard = 64 };
  const char* path = path_of(data_dir, "ntsc_48k.dv");
  const size_t pixels = 720 * 480;
  unsigned char* pictures[kFormats];
  size_t file_size = 0;
  unsigned char* file = read_file(path, &file_size);
  tavdv_decoder* dv = open_or_report(path, NULL);
  size_t i, bytes = 0, g;
  uint32_t flags = 0xEEEEEEEEu;
  current_case = "frames";
  memset(pictures, 0, sizeof pictures);
  if (dv == NULL || file == NULL) {
    tavdv_close(dv);
    free(file);
    return;
  }
  for (i = 0; i < kFormats; ++i) {
    CHECK_CODE(tavdv_frame_bytes(dv, formats[i].format, &bytes), TAVDV_OK);
    CHECK(bytes == formats[i].bytes);
    pictures[i] = malloc(formats[i].bytes + kGuard);
    if (pictures[i] == NULL) continue;
    memset(pictures[i], 0xEE, formats[i].bytes + kGuard);
    CHECK_CODE(
        tavdv_read_frame(dv, 3, formats[i].format, pictures[i], formats[i].bytes + kGuard, &flags),
        TAVDV_OK);
    CHECK(flags == 0);
    for (g = 0; g < kGuard; ++g) CHECK(pictures[i][formats[i].bytes + g] == 0xEE);
  }
  CHECK_CODE(tavdv_frame_bytes(dv, 0, &bytes), TAVDV_E_ENGINE_PIXEL_FORMAT);
  CHECK_CODE(tavdv_frame_bytes(dv, 10, &bytes), TAVDV_E_ENGINE_PIXEL_FORMAT);

  check_layouts(pictures, file, pixels);

  /* Refusals write nothing. */
  if (pictures[1]) {
    memset(pictures[1], 0xEE, formats[1].bytes + kGuard);
    CHECK_CODE(tavdv_read_frame(dv, 0, TAVDV_PIXEL_RGB24, pictures[1], formats[1].bytes - 1, NULL),
               TAVDV_E_BUFFER_TOO_SMALL);
    CHECK_CODE(tavdv_read_frame(dv, 0, 12, pictures[1], formats[1].bytes, NULL),
               TAVDV_E_ENGINE_PIXEL_FORMAT);
    CHECK_CODE(tavdv_read_frame(dv, (int64_t)(file_size / 120000), TAVDV_PIXEL_RGB24, pictures[1],
                                formats[1].bytes, NULL),
               TAVDV_E_VIDEO_READ);
    CHECK_CODE(tavdv_read_frame(dv, -1, TAVDV_PIXEL_RGB24, pictures[1], formats[1].bytes, NULL),
               TAVDV_E_VIDEO_READ);
    for (g = 0; g < formats[1].bytes + kGuard; ++g) {
      if (pictures[1][g] != 0xEE) {
        CHECK(!"a refused frame wrote into the buffer");
        break;
      }
    }
  }
  CHECK_CODE(tavdv_read_frame(dv, 0, TAVDV_PIXEL_RGB24, NULL, formats[1].bytes, NULL),
             TAVDV_E_INVALID_ARGUMENT);

  /* Raw frames are the file's bytes. */
  if (pictures[6]) {
    const int64_t last = (int64_t)(file_size / 120000) - 1;
    CHECK_CODE(tavdv_read_raw_frame(dv, last, pictures[6], 120000), TAVDV_OK);
    CHECK(memcmp(pictures[6], file + (size_t)last * 120000, 120000) == 0);
    CHECK_CODE(tavdv_read_raw_frame(dv, last + 1, pictures[6], 120000), TAVDV_E_READ);
    CHECK_CODE(tavdv_read_raw_frame(dv, 0, pictures[6], 119999), TAVDV_E_BUFFER_TOO_SMALL);
    CHECK_CODE(tavdv_read_raw_frame(dv, 0, NULL, 120000), TAVDV_E_INVALID_ARGUMENT);
  }
  for (i = 0; i < kFormats; ++i) free(pictures[i]);
  free(file);
  tavdv_close(dv);
  check_wide_flag();
}

/* ------------------------------------------------------------------------------------------ */

static void test_audio(void) {
  enum { kFrameSamples = TAVDV_AUDIO_FRAME_MAX_SAMPLES };
  static int16_t frame_audio[kFrameSamples * 2];
  static int16_t exact[kFrameSamples * 2 + 8];
  static int16_t mono[kFrameSamples + 8];
  tavdv_decoder* dv = open_or_report(path_of(data_dir, "ntsc_48k.dv"), NULL);
  tavdv_stream_info info;
  size_t written = 0, frame_bytes = 0, i;
  uint32_t frame_samples;
  current_case = "audio";
  if (dv == NULL) return;
  CHECK_CODE(tavdv_get_stream_info(dv, &info), TAVDV_OK);

  /* Frame mode: all of frame 0's audio; the exact range of as many samples is the same. */
  CHECK_CODE(tavdv_read_audio_frame(dv, 0, 100, 2, frame_audio, sizeof frame_audio, &frame_bytes),
             TAVDV_OK);
  frame_samples = (uint32_t)(frame_bytes / 4);
  CHECK(frame_samples >= 1600 && frame_samples <= 1602);
  memset(exact, 0x55, sizeof exact);
  CHECK_CODE(tavdv_read_audio(dv, 0, 0, frame_samples, 2, exact, sizeof exact, &written), TAVDV_OK);
  CHECK(written == frame_bytes);
  CHECK(memcmp(exact, frame_audio, frame_bytes) == 0);
  CHECK(exact[frame_samples * 2] == 0x5555); /* nothing past the range */
  {
    int nonzero = 0;
    for (i = 0; i < frame_samples * 2; ++i) nonzero |= frame_audio[i] != 0;
    CHECK(nonzero); /* a tone, not silence */
  }

  /* Across a frame boundary, and down-mixed to one channel. */
  CHECK_CODE(tavdv_read_audio(dv, 0, frame_samples - 10, 20, 2, exact, sizeof exact, &written),
             TAVDV_OK);
  CHECK(written == 20 * 4);
  CHECK(memcmp(exact, frame_audio + (frame_samples - 10) * 2, 10 * 4) == 0);
  CHECK_CODE(tavdv_read_audio(dv, 0, 0, 100, 1, mono, sizeof mono, &written), TAVDV_OK);
  CHECK(written == 100 * 2);
  {
    int mean = 1; /* each mono sample the rounded mean of its pair */
    for (i = 0; i < 100; ++i) {
      const int mixed = (frame_audio[2 * i] + frame_audio[2 * i + 1]) / 2;
      mean &= mono[i] >= mixed - 1 && mono[i] <= mixed + 1;
    }
    CHECK(mean);
  }

  /* Errors. */
  written = 77;
  CHECK_CODE(tavdv_read_audio(dv, 1, 0, 100, 2, exact, sizeof exact, &written),
             TAVDV_E_AUDIO_STREAM);
  CHECK(written == 0);
  CHECK_CODE(tavdv_read_audio(dv, 0, 0, 100, 3, exact, sizeof exact, NULL), TAVDV_E_CHANNELS);
  CHECK_CODE(tavdv_read_audio(dv, 0, 0, 100, 2, exact, 399, NULL), TAVDV_E_BUFFER_TOO_SMALL);
  CHECK_CODE(tavdv_read_audio(dv, 0, 0, 100, 2, NULL, 400, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_read_audio(dv, 0, -1, 100, 2, exact, sizeof exact, NULL), TAVDV_E_AUDIO_RANGE);
  CHECK_CODE(tavdv_read_audio(dv, 0, info.audio[0].total_samples - 50, 100, 2, exact, sizeof exact,
                              &written),
             TAVDV_E_AUDIO_RANGE);
  /* The part up to the stream's end is delivered: total_samples is where it ends. */
  CHECK(written == 50 * 4);
  {
    /* Exact mode: on locked continuous audio the recorded samples are the same as the frame
     * clock's, frame 0 holds the first of them, and the segment is the whole file. */
    int64_t count = 0, first = -1, frame = -1;
    uint32_t samples = 0;
    tavdv_audio_segment segment;
    size_t segments = 0;
    CHECK_CODE(tavdv_audio_sample_count(dv, 0, TAVDV_AUDIO_EXACT, &count), TAVDV_OK);
    CHECK(count == info.audio[0].total_samples);
    CHECK_CODE(tavdv_audio_sample_count(dv, 0, TAVDV_AUDIO_SYNC, &count), TAVDV_OK);
    CHECK(count == info.audio[0].total_samples);
    CHECK_CODE(tavdv_read_audio_exact(dv, 0, 0, frame_samples, 2, exact, sizeof exact, &written),
               TAVDV_OK);
    CHECK(written == frame_bytes && memcmp(exact, frame_audio, frame_bytes) == 0);
    CHECK_CODE(tavdv_audio_frame_samples(dv, 0, TAVDV_AUDIO_EXACT, 1, &first, &samples), TAVDV_OK);
    CHECK(first == (int64_t)frame_samples && samples >= 1600 && samples <= 1602);
    CHECK_CODE(tavdv_audio_frame_of_sample(dv, 0, TAVDV_AUDIO_SYNC, first, &frame), TAVDV_OK);
    CHECK(frame == 1);
    CHECK_CODE(tavdv_audio_segments(dv, &segment, 1, &segments), TAVDV_OK);
    CHECK(segments == 1 && segment.first_frame == 0 && segment.last_frame == info.frame_count - 1);
    CHECK(segment.sample_rate == 48000 && segment.streams == 1 && segment.quantization_bits == 16);
  }
  CHECK_CODE(tavdv_read_audio_frame(dv, 0, 0, 2, frame_audio, sizeof frame_audio - 2, NULL),
             TAVDV_E_BUFFER_TOO_SMALL);
  CHECK_CODE(tavdv_read_audio_frame(dv, 0, 0, 2, NULL, sizeof frame_audio, NULL),
             TAVDV_E_INVALID_ARGUMENT);
  tavdv_close(dv);

  dv = open_or_report(path_of(data_dir, "ntsc_silent.dv"), NULL);
  if (dv != NULL) {
    written = 77;
    CHECK_CODE(tavdv_read_audio_frame(dv, 0, 0, 2, frame_audio, sizeof frame_audio, &written),
               TAVDV_E_NO_AUDIO);
    CHECK(written == 0);
    tavdv_close(dv);
  }
}

/* ------------------------------------------------------------------------------------------ */

typedef struct {
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  int calls;
  int disordered; /* a value below the one before it, or above full */
  uint32_t last;
  int stop_at_call; /* nonzero: ask to stop at that call */
  int hold;         /* nonzero: the first call waits until cleared */
  pthread_t host;
  int on_host_thread; /* a call on the host's own thread */
} progress_log;

static void log_init(progress_log* log) {
  memset(log, 0, sizeof *log);
  pthread_mutex_init(&log->mutex, NULL);
  pthread_cond_init(&log->changed, NULL);
  log->host = pthread_self();
}

static void log_destroy(progress_log* log) {
  pthread_cond_destroy(&log->changed);
  pthread_mutex_destroy(&log->mutex);
}

static int on_progress(void* context, uint32_t progress) {
  progress_log* log = context;
  int stop;
  pthread_mutex_lock(&log->mutex);
  log->calls += 1;
  if ((log->calls > 1 && progress < log->last) || progress > TAVDV_PROGRESS_FULL) {
    log->disordered = 1;
  }
  if (log->calls == 1 && progress != 0) log->disordered = 1;
  log->last = progress;
  if (pthread_equal(pthread_self(), log->host)) log->on_host_thread = 1;
  while (log->hold) pthread_cond_wait(&log->changed, &log->mutex);
  stop = log->stop_at_call != 0 && log->calls >= log->stop_at_call;
  pthread_mutex_unlock(&log->mutex);
  return stop;
}

static void release_hold(progress_log* log) {
  pthread_mutex_lock(&log->mutex);
  log->hold = 0;
  pthread_cond_broadcast(&log->changed);
  pthread_mutex_unlock(&log->mutex);
}

/* The known cuts of a scene clip: frame 0, then the frames its .txt lists. */
static size_t known_scenes(const char* name, int64_t* scenes, size_t capacity) {
  FILE* f = fopen(path_of(data_dir, name), "r");
  long frame;
  size_t count = 1;
  scenes[0] = 0;
  if (f == NULL) return 0;
  while (count < capacity && fscanf(f, "%ld", &frame) == 1) scenes[count++] = frame;
  fclose(f);
  return count;
}

static void test_scenes(void) {
  int64_t known[64], got[64];
  const size_t known_count = known_scenes("scene_cuts_pal.txt", known, 64);
  tavdv_decoder* dv = open_or_report(path_of(data_dir, "scene_cuts_pal.dv"), NULL);
  tavdv_stream_info info;
  progress_log log;
  size_t count = 0, i;
  uint32_t status = 99, error_kind = 99;
  current_case = "scenes";
  CHECK(known_count > 2);
  if (dv == NULL) return;
  CHECK_CODE(tavdv_get_stream_info(dv, &info), TAVDV_OK);
  CHECK_CODE(tavdv_wait_scene_detection(dv, 0, &status, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_get_scene_list(dv, NULL, 0, &count), TAVDV_OK);
  CHECK(count == 0);
  CHECK(tavdv_is_detecting_scenes(dv) == 0);

  /* A full scan finds the clip's cuts; progress runs in order to the end on another thread.
   * The first callback is held, so the run is certainly going on meanwhile. */
  log_init(&log);
  log.hold = 1;
  CHECK_CODE(tavdv_start_scene_detection(dv, 0, info.frame_count - 1, 5, on_progress, &log),
             TAVDV_OK);
  CHECK(tavdv_is_detecting_scenes(dv) == 1);
  CHECK_CODE(tavdv_wait_scene_detection(dv, 0, &status, NULL), TAVDV_E_DETECT_RUNNING);
  CHECK_CODE(tavdv_wait_scene_detection(dv, 30, &status, NULL), TAVDV_E_DETECT_RUNNING);
  CHECK_CODE(tavdv_start_scene_detection(dv, 0, 10, 5, NULL, NULL), TAVDV_E_DETECT_RUNNING);
  CHECK_CODE(tavdv_get_scene_list(dv, got, 64, &count), TAVDV_E_DETECT_RUNNING);
  release_hold(&log);
  CHECK_CODE(tavdv_wait_scene_detection(dv, TAVDV_WAIT_FOREVER, &status, &error_kind), TAVDV_OK);
  CHECK(status == TAVDV_SCENE_COMPLETED && error_kind == 0);
  CHECK(tavdv_is_detecting_scenes(dv) == 0);
  CHECK(log.calls >= 2 && !log.disordered && !log.on_host_thread);
  CHECK(log.last > TAVDV_PROGRESS_FULL * 9 / 10);
  log_destroy(&log);

  /* The list: its length first, a buffer one short refused untouched, then in full. */
  CHECK_CODE(tavdv_get_scene_list(dv, NULL, 0, &count), TAVDV_E_BUFFER_TOO_SMALL);
  CHECK(count == known_count);
  got[0] = -7;
  CHECK_CODE(tavdv_get_scene_list(dv, got, known_count - 1, &count), TAVDV_E_BUFFER_TOO_SMALL);
  CHECK(got[0] == -7);
  CHECK_CODE(tavdv_get_scene_list(dv, got, 64, &count), TAVDV_OK);
  CHECK(count == known_count);
  for (i = 0; i < count && i < known_count; ++i) CHECK(got[i] == known[i]);
  /* A second wait reports the same outcome at once. */
  CHECK_CODE(tavdv_wait_scene_detection(dv, 0, &status, NULL), TAVDV_OK);
  CHECK(status == TAVDV_SCENE_COMPLETED);

  /* Inside the scanned range, at the same sensitivity: answered from the list. */
  CHECK_CODE(tavdv_start_scene_detection(dv, known[2] - 1, info.frame_count - 1, 5, NULL, NULL),
             TAVDV_OK);
  CHECK_CODE(tavdv_wait_scene_detection(dv, TAVDV_WAIT_FOREVER, &status, NULL), TAVDV_OK);
  CHECK_CODE(tavdv_get_scene_list(dv, got, 64, &count), TAVDV_OK);
  CHECK(status == TAVDV_SCENE_COMPLETED && count == known_count - 1);
  CHECK(count > 1 && got[0] == known[2] - 1 && got[1] == known[2]);

  /* The callback stops a scan at its first call: the run ends stopped, with an empty list. */
  log_init(&log);
  log.stop_at_call = 1;
  CHECK_CODE(tavdv_start_scene_detection(dv, 0, info.frame_count - 1, 6, on_progress, &log),
             TAVDV_OK);
  CHECK_CODE(tavdv_wait_scene_detection(dv, TAVDV_WAIT_FOREVER, &status, NULL), TAVDV_OK);
  CHECK(status == TAVDV_SCENE_STOPPED);
  CHECK_CODE(tavdv_get_scene_list(dv, got, 64, &count), TAVDV_OK);
  CHECK(count == 0);
  log_destroy(&log);

  /* The host stops a scan held in its first callback. */
  log_init(&log);
  log.hold = 1;
  CHECK_CODE(tavdv_start_scene_detection(dv, 0, info.frame_count - 1, 7, on_progress, &log),
             TAVDV_OK);
  CHECK_CODE(tavdv_stop_scene_detection(dv), TAVDV_OK);
  release_hold(&log);
  CHECK_CODE(tavdv_wait_scene_detection(dv, TAVDV_WAIT_FOREVER, &status, NULL), TAVDV_OK);
  CHECK(status == TAVDV_SCENE_STOPPED);
  log_destroy(&log);

  CHECK_CODE(tavdv_start_scene_detection(dv, 0, 10, 11, NULL, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_stop_scene_detection(dv), TAVDV_OK); /* no run: nothing to stop */

  /* Closing during a scan stops and awaits it. */
  CHECK_CODE(tavdv_start_scene_detection(dv, 0, info.frame_count - 1, 8, NULL, NULL), TAVDV_OK);
  tavdv_close(dv);
}

/* The 100 Mb/s kinds are scanned as the others: a hard cut at frame 4 is listed at 1080 and
 * 720 lines, a camera pan over one picture (720/50p, whose frames carry sequences in no
 * picture) is one scene. */
static void test_hundred_megabit_scenes(void) {
  static const struct {
    const char* name;
    size_t count;
    int64_t scenes[2];
  } cases[] = {
      {"dv100_1080_60_cut.dv", 2, {0, 4}},
      {"dv100_720_60_cut.dv", 2, {0, 4}},
      {"dv100_720_50_pan.dv", 1, {0, 0}},
  };
  size_t c, i;
  current_case = "scenes of 100 Mb/s frames";
  for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    tavdv_decoder* dv = open_or_report(path_of(data_dir, cases[c].name), NULL);
    tavdv_stream_info info;
    int64_t got[8];
    size_t count = 0;
    uint32_t status = 99;
    if (dv == NULL) continue;
    CHECK_CODE(tavdv_get_stream_info(dv, &info), TAVDV_OK);
    CHECK_CODE(tavdv_start_scene_detection(dv, 0, info.frame_count - 1, 5, NULL, NULL), TAVDV_OK);
    CHECK_CODE(tavdv_wait_scene_detection(dv, TAVDV_WAIT_FOREVER, &status, NULL), TAVDV_OK);
    CHECK(status == TAVDV_SCENE_COMPLETED);
    CHECK_CODE(tavdv_get_scene_list(dv, got, 8, &count), TAVDV_OK);
    CHECK(count == cases[c].count);
    for (i = 0; i < count && i < cases[c].count; ++i) CHECK(got[i] == cases[c].scenes[i]);
    tavdv_close(dv);
  }
}

/* ------------------------------------------------------------------------------------------ */

struct merge_output {
  unsigned char* bytes;
  size_t size, capacity;
};

static int collect_frame(void* context, const void* frame, size_t bytes) {
  struct merge_output* out = (struct merge_output*)context;
  if (out->size + bytes > out->capacity) return 1;
  memcpy(out->bytes + out->size, frame, bytes);
  out->size += bytes;
  return 0;
}

/* A pass merged with itself is the pass; the report counts it from C. */
static void test_merge(void) {
  current_case = "merge";
  char* path = path_of(data_dir, "ntsc_48k.dv");
  size_t size = 0;
  unsigned char* original = read_file(path, &size);
  struct merge_output out = {NULL, 0, 0};
  out.bytes = malloc(size);
  out.capacity = size;
  const char* passes[2];
  passes[0] = path;
  passes[1] = path;
  tavdv_merge_report* report = NULL;
  const tavdv_merge_settings settings = TAVDV_MERGE_SETTINGS_DEFAULT;
  CHECK(original != NULL && out.bytes != NULL);
  CHECK_CODE(tavdv_merge(passes, 2, &settings, collect_frame, &out, NULL, NULL, &report), TAVDV_OK);
  CHECK(out.size == size && memcmp(out.bytes, original, size) == 0);
  tavdv_merge_summary summary;
  tavdv_merge_counts counts;
  CHECK_CODE(tavdv_merge_get_summary(report, &summary), TAVDV_OK);
  CHECK(summary.pass_count == 2 && summary.merged_frames == (int64_t)(size / 120000));
  CHECK(summary.differing_frames == 0 && summary.frame_bytes == 120000);
  CHECK_CODE(tavdv_merge_get_counts(report, TAVDV_MERGE_MERGED, &counts), TAVDV_OK);
  CHECK(counts.frames == summary.merged_frames && counts.damaged_frames == 0);
  CHECK_CODE(tavdv_merge_get_counts(report, 2, &counts), TAVDV_E_INVALID_ARGUMENT);
  tavdv_merge_frame frame;
  CHECK_CODE(tavdv_merge_get_frame(report, 0, &frame), TAVDV_E_INVALID_ARGUMENT);
  tavdv_merge_report_free(report);
  CHECK(strcmp(tavdv_result_name(TAVDV_E_MERGE_DIFFERENT_TAPES), "TAVDV_E_MERGE_DIFFERENT_TAPES") ==
        0);
  free(out.bytes);
  free(original);
}

/* ------------------------------------------------------------------------------------------ */

static void test_null_handle_and_names(void) {
  tavdv_stream_info info;
  unsigned char byte[4];
  int16_t samples[4];
  size_t count = 0;
  int64_t position = 0;
  uint32_t samples_count = 0;
  current_case = "null handle and names";
  CHECK_CODE(tavdv_get_stream_info(NULL, &info), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_frame_bytes(NULL, TAVDV_PIXEL_RGB24, &count), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_read_frame(NULL, 0, TAVDV_PIXEL_RGB24, byte, 4, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_read_raw_frame(NULL, 0, byte, 4), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_read_audio(NULL, 0, 0, 1, 2, samples, 8, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_read_audio_frame(NULL, 0, 0, 2, samples, 8, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_read_audio_exact(NULL, 0, 0, 1, 2, samples, 8, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_audio_sample_count(NULL, 0, TAVDV_AUDIO_SYNC, &position),
             TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_audio_frame_of_sample(NULL, 0, TAVDV_AUDIO_SYNC, 0, &position),
             TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_audio_frame_samples(NULL, 0, TAVDV_AUDIO_SYNC, 0, &position, &samples_count),
             TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_audio_segments(NULL, NULL, 0, &count), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_set_audio_rate(NULL, 48000), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_start_scene_detection(NULL, 0, 1, 5, NULL, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_stop_scene_detection(NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_wait_scene_detection(NULL, 0, NULL, NULL), TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_get_scene_list(NULL, NULL, 0, &count), TAVDV_E_INVALID_ARGUMENT);
  CHECK(tavdv_is_detecting_scenes(NULL) == 0);

  CHECK(strcmp(tavdv_result_name(TAVDV_OK), "TAVDV_OK") == 0);
  CHECK(strcmp(tavdv_result_name(TAVDV_E_OPEN), "TAVDV_E_OPEN") == 0);
  CHECK(strcmp(tavdv_result_name(TAVDV_E_ENGINE_NOT_DV), "TAVDV_E_ENGINE_NOT_DV") == 0);
  CHECK(strcmp(tavdv_result_name(TAVDV_W_AUDIO_CONCEALED), "TAVDV_W_AUDIO_CONCEALED") == 0);
  CHECK(strcmp(tavdv_result_name(0x12345678u), "TAVDV_UNKNOWN_RESULT") == 0);
  CHECK(tavdv_failed(TAVDV_OK) == 0 && tavdv_failed(TAVDV_W_AUDIO_SILENCE) == 0);
  CHECK(tavdv_failed(TAVDV_W_AUDIO_CONCEALED) == 0);
  CHECK(tavdv_failed(TAVDV_E_AUDIO_RANGE) == 1 && tavdv_failed(TAVDV_E_ENGINE_DECODE) == 1);
}

/* The tape from C: one clean recording of every frame, its timecode as text. */
static void test_tape(void) {
  tavdv_decoder* dv = open_or_report(path_of(data_dir, "ntsc_48k.dv"), NULL);
  tavdv_tape* tape = NULL;
  tavdv_recording recording;
  tavdv_tape_summary summary;
  size_t count = 0;
  char text[16];
  current_case = "tape";
  if (dv == NULL) return;
  CHECK_CODE(tavdv_read_tape(dv, 0, 29, NULL, NULL, &tape), TAVDV_OK);
  CHECK(tavdv_tape_frame_count(tape) == 30);
  CHECK_CODE(tavdv_tape_recordings(tape, &recording, 1, &count), TAVDV_OK);
  CHECK(count == 1 && recording.first_frame == 0 && recording.last_frame == 29);
  CHECK_CODE(tavdv_tape_get_summary(tape, &summary), TAVDV_OK);
  CHECK(summary.frames == 30 && summary.damaged_frames == 0 && summary.worst_first == -1);
  CHECK_CODE(tavdv_frame_timecode(29, 30000, 1001, text, sizeof text), TAVDV_OK);
  CHECK(strcmp(text, "00:00:00;29") == 0);
  tavdv_free_tape(tape);
  CHECK_CODE(tavdv_read_tape(dv, 0, 30, NULL, NULL, &tape), TAVDV_E_INVALID_ARGUMENT);
  CHECK(tape == NULL);
  CHECK(strcmp(tavdv_result_name(TAVDV_E_STOPPED), "TAVDV_E_STOPPED") == 0);
  CHECK(strcmp(tavdv_tape_flag_name(TAVDV_TAPE_NO_VAUX, 0), "no_vaux") == 0);
  CHECK(tavdv_tape_flag_name(TAVDV_BREAK_TIMECODE, 1) != NULL);
  CHECK(tavdv_tape_flag_name(0x80000000u, 0) == NULL);
  tavdv_close(dv);
}

/* Scenes merged with recordings: a cut too close to a recording start goes, the start stays. */
static void test_merge_scenes(void) {
  const int64_t cuts[] = {10, 48, 70};
  const int64_t starts[] = {0, 50};
  tavdv_scene scenes[4];
  size_t count = 0;
  current_case = "merge scenes";
  CHECK_CODE(tavdv_merge_scenes(cuts, 3, starts, 2, 0, 99, 5, NULL, 0, &count),
             TAVDV_E_BUFFER_TOO_SMALL);
  CHECK(count == 4);
  CHECK_CODE(tavdv_merge_scenes(cuts, 3, starts, 2, 0, 99, 5, scenes, 4, &count), TAVDV_OK);
  CHECK(count == 4 && scenes[0].first_frame == 0 && scenes[0].recording_start == 1);
  CHECK(scenes[1].first_frame == 10 && scenes[1].recording_start == 0);
  CHECK(scenes[2].first_frame == 50 && scenes[2].recording_start == 1 && scenes[2].frames == 20);
  CHECK(scenes[3].first_frame == 70 && scenes[3].frames == 30);
  CHECK_CODE(tavdv_merge_scenes(cuts, 3, NULL, 0, 20, 10, 1, scenes, 4, &count),
             TAVDV_E_INVALID_ARGUMENT);
  CHECK_CODE(tavdv_merge_scenes(NULL, 1, NULL, 0, 0, 10, 1, scenes, 4, &count),
             TAVDV_E_INVALID_ARGUMENT);
}

/* Film: the cadence of a telecined clip found at open, and the frame maps. */
/* A type-2 AVI made from ntsc_48k.dv: its frames are the raw file's, read at their own size. */
static void test_source(void) {
  current_case = "source";
  tavdv_decoder* dv = NULL;
  size_t raw_size = 0;
  unsigned char* raw = read_file(path_of(data_dir, "ntsc_48k.dv"), &raw_size);
  CHECK(raw != NULL && raw_size == 30 * 120000);
  CHECK_CODE(tavdv_open(&dv, path_of(data_dir, "ntsc_48k.avi"), NULL), TAVDV_OK);
  if (dv == NULL || raw == NULL) {
    free(raw);
    return;
  }
  tavdv_source_info source;
  CHECK_CODE(tavdv_get_source_info(dv, &source), TAVDV_OK);
  CHECK(source.container == TAVDV_CONTAINER_AVI && source.avi_type == 2);
  CHECK(source.pcm_channels == 2 && source.pcm_sample_rate == 48000 && source.pcm_bits == 16);
  tavdv_system_segment segment;
  size_t count = 0;
  CHECK_CODE(tavdv_system_segments(dv, NULL, 0, &count), TAVDV_E_BUFFER_TOO_SMALL);
  CHECK(count == 1);
  CHECK_CODE(tavdv_system_segments(dv, &segment, 1, &count), TAVDV_OK);
  CHECK(segment.first_frame == 0 && segment.frame_count == 30 && segment.frame_bytes == 120000 &&
        segment.is625 == 0);
  unsigned char* frame = malloc(576000);
  size_t bytes = 0;
  CHECK_CODE(tavdv_read_source_frame(dv, 29, frame, 576000, &bytes), TAVDV_OK);
  CHECK(bytes == 120000 && memcmp(frame, raw + 29 * 120000, 120000) == 0);
  CHECK_CODE(tavdv_read_source_frame(dv, 3, frame, 1000, &bytes), TAVDV_E_BUFFER_TOO_SMALL);
  CHECK(bytes == 120000);
  CHECK_CODE(tavdv_read_source_frame(dv, 30, frame, 576000, &bytes), TAVDV_E_READ);
  free(frame);
  free(raw);
  tavdv_close(dv);
}

static void test_film(void) {
  tavdv_open_settings settings = TAVDV_OPEN_SETTINGS_DEFAULT;
  tavdv_decoder* dv;
  tavdv_stream_info info;
  tavdv_cadence_segment segments[8];
  tavdv_cadence cadence;
  size_t count = 0;
  int64_t top = -1, bottom = -1, served = -1;
  current_case = "film";
  settings.frame_rate_mode = TAVDV_FRAMERATE_FIND_CADENCE;
  dv = open_or_report(path_of(data_dir, "film24_phase2.dv"), &settings);
  if (dv == NULL) return;
  tavdv_get_stream_info(dv, &info);
  CHECK(info.pulldown_removed == 1 && tavdv_cadence_found(dv) == 1);
  CHECK_CODE(tavdv_cadence_segments(dv, segments, 8, &count), TAVDV_OK);
  CHECK(count >= 1 && segments[0].first_frame == 0 && segments[0].phase == 2);
  CHECK(segments[count - 1].first_served + segments[count - 1].served == info.frame_count);
  CHECK_CODE(tavdv_source_frames(dv, 0, &top, &bottom), TAVDV_OK);
  CHECK_CODE(tavdv_served_frame(dv, top, &served), TAVDV_OK);
  CHECK(served == 0);
  CHECK_CODE(tavdv_source_frames(dv, info.frame_count, &top, &bottom), TAVDV_E_INVALID_ARGUMENT);
  tavdv_close(dv);
  CHECK_CODE(tavdv_detect_cadence(path_of(data_dir, "film24_phase2.dv"), 0, -1, &cadence),
             TAVDV_OK);
  CHECK(cadence.phase == 2 && cadence.file_phase == 2 && cadence.confidence > 0.9f);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s TESTDATA_DIR SCRATCH_DIR\n", argv[0]);
    return 2;
  }
  data_dir = argv[1];
  scratch_dir = argv[2];
  test_open_and_stream_info();
  test_open_errors();
  test_utf8_paths_and_open_mode();
  test_pulldown();
  test_frames();
  test_audio();
  test_scenes();
  test_hundred_megabit_scenes();
  test_merge();
  test_null_handle_and_names();
  test_tape();
  test_merge_scenes();
  test_film();
  test_source();
  if (failures != 0) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return failures > 100 ? 100 : failures;
  }
  printf("C API: all checks passed\n");
  return 0;
}
