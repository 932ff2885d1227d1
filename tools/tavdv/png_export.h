// PNG export on every core: the calling thread decodes frames in order (the library reads
// ahead of it), threads of the exporter convert each picture to RGB and write it, and the
// lines that report the files come out in the frames' order.
#ifndef TAVDV_TOOLS_TAVDV_PNG_EXPORT_H_
#define TAVDV_TOOLS_TAVDV_PNG_EXPORT_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tavdv/tav_raw_dv_decode.h>

#include "png_writer.h"
#include "progress_bar.h"

namespace tavdv {

// The pHYs chunk for a DV picture: pixels per unit on x and y, so that y / x is the pixel
// aspect ratio of ITU-R BT.601 sampling (13.5 MHz) for the system and the frame's aspect:
// 525/60 10:11 (4:3) and 40:33 (16:9), 625/50 59:54 (4:3) and 118:81 (16:9); for 100 Mb/s
// pictures the shown width over the stored one: 3:2 (1280 x 1080), 4:3 (1440 x 1080, 960 x 720).
void DvPixelAspect(const TAV_VIDEO_STREAM_INFO& video, bool wide, uint32_t* pixelsPerUnitX,
                   uint32_t* pixelsPerUnitY);

// zlib's level 1 with unfiltered rows: about four times as fast as zlib's default level on DV
// pictures, whose noise leaves row filters and higher levels little to gain (files some 10%
// larger). ffmpeg's PNG encoder filters no rows by default either.
PngOptions FastPngOptions();

struct PngJob {
  int64_t frame = 0;
  std::string path;
  bool overwrite = false;  // -y
  uint32_t format = 0;     // the pixel format the picture was decoded in
  uint32_t width = 0;
  uint32_t height = 0;
  PngOptions options;
  std::vector<uint8_t> picture;
};

class PngExporter {
 public:
  explicit PngExporter(uint32_t threads);
  ~PngExporter();  // waits for the jobs given
  PngExporter(const PngExporter&) = delete;
  PngExporter& operator=(const PngExporter&) = delete;

  // Queues a picture, `index` its place among the frames asked for (rising from call to
  // call); waits while twice as many as there are threads are queued. Then prints the lines
  // of the jobs done so far, in order (a failed one's error on standard error).
  void Submit(size_t index, PngJob job);
  // quiet: no line for a file written (errors still print). bar (may be null): moved on as
  // the jobs of `total` are done, and cleared before any line is printed.
  void SetReport(bool quiet, ProgressBar* bar, size_t total);
  // Waits for every job and prints the remaining lines. kExitOk, or the exit code of the
  // first job that failed, with its index in *firstFailure (untouched when none failed).
  int Finish(size_t* firstFailure);

 private:
  struct Done {
    size_t index = 0;
    bool ok = false;
    std::string line;  // the report, or the error
    std::string path;
  };
  void Work();
  void PrintDone(bool wait);

  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable jobDone_;
  std::deque<std::pair<uint64_t, PngJob>> queue_;
  std::map<uint64_t, Done> done_;
  std::map<uint64_t, size_t> indexes_;
  uint64_t submitted_ = 0;
  uint64_t printed_ = 0;
  size_t capacity_;
  bool stopping_ = false;
  bool failed_ = false;
  size_t firstFailure_ = 0;
  bool quiet_ = false;
  ProgressBar* bar_ = nullptr;
  size_t total_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_PNG_EXPORT_H_
