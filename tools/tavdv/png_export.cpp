// PNG export on every core.
#include "png_export.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <utility>

#include "messages.h"
#include "output_checks.h"
#include "output_file.h"
#include "picture.h"
#include <tavdv/tav_raw_dv_helpers.h>

namespace tavdv {

void DvPixelAspect(const TAV_VIDEO_STREAM_INFO& video, bool wide, uint32_t* pixelsPerUnitX,
                   uint32_t* pixelsPerUnitY) {
  // Pixel aspect num:den is pixel width over height, so den pixels per unit across and num
  // down. 100 Mb/s pictures are stored narrower than the square-pixel width they are shown at.
  const uint32_t shown = tav::DisplayWidth(video);
  if (shown != video.imageWidth && video.imageWidth != 0) {
    uint32_t a = shown;
    uint32_t b = video.imageWidth;
    while (b != 0) a = std::exchange(b, a % b);
    *pixelsPerUnitX = video.imageWidth / a;
    *pixelsPerUnitY = shown / a;
    return;
  }
  const bool is625 = video.is625 != 0;
  static const uint32_t kAspect[2][2][2] = {{{10, 11}, {40, 33}}, {{59, 54}, {118, 81}}};
  const uint32_t* aspect = kAspect[is625 ? 1 : 0][wide ? 1 : 0];
  *pixelsPerUnitX = aspect[1];
  *pixelsPerUnitY = aspect[0];
}

PngOptions FastPngOptions() {
  PngOptions options;
  options.zlibLevel = 1;
  options.filterRows = false;
  return options;
}

void PngExporter::SetReport(bool quiet, ProgressBar* bar, size_t total) {
  quiet_ = quiet;
  bar_ = bar;
  total_ = total;
}

PngExporter::PngExporter(uint32_t threads) : capacity_(2 * static_cast<size_t>(threads)) {
  for (uint32_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back(&PngExporter::Work, this);
    } catch (const std::system_error&) {
      break;  // fewer threads; without any, Submit writes on the calling thread
    }
  }
  if (capacity_ == 0) capacity_ = 1;
}

PngExporter::~PngExporter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

namespace {

bool WriteJob(const PngJob& job, std::string* line) {
  RgbImage rgb;
  ConvertToRgb(job.picture.data(), job.format, job.width, job.height, &rgb);
  std::string error;
  OutputFile output;
  if (!output.Open(job.path, job.overwrite, &error) ||
      !WritePngRgb(
          output.Stream(), rgb.width, rgb.height, [&rgb](uint32_t y) { return rgb.Row(y); }, &error,
          job.options) ||
      !output.Commit(&error)) {
    *line = job.path + ": cannot write the PNG: " + error;
    return false;
  }
  char text[64];
  std::snprintf(text, sizeof text, " (%ux%u)", rgb.width, rgb.height);
  *line = "frame " + std::to_string(job.frame) + " -> " + OutputName(job.path) + text;
  return true;
}

}  // namespace

void PngExporter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    jobReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left
    std::pair<uint64_t, PngJob> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Done done;
    done.ok = WriteJob(job.second, &done.line);
    done.path = job.second.path;
    job.second.picture = std::vector<uint8_t>();
    lock.lock();
    done_[job.first] = std::move(done);
    jobDone_.notify_all();
  }
}

void PngExporter::Submit(size_t index, PngJob job) {
  if (threads_.empty()) {
    Done done;
    done.ok = WriteJob(job, &done.line);
    done.path = job.path;
    std::lock_guard<std::mutex> lock(mutex_);
    indexes_[submitted_] = index;
    done_[submitted_++] = std::move(done);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    jobDone_.wait(lock, [this] { return queue_.size() < capacity_; });
    indexes_[submitted_] = index;
    queue_.emplace_back(submitted_++, std::move(job));
    jobReady_.notify_one();
  }
  PrintDone(false);
}

int PngExporter::Finish(size_t* firstFailure) {
  PrintDone(true);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_) return kExitOk;
  *firstFailure = firstFailure_;
  return kExitCannotOpen;
}

// Prints the lines of the jobs done, in order, up to the first one not done (or, when waiting,
// all of them).
void PngExporter::PrintDone(bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (printed_ < submitted_) {
    auto it = done_.find(printed_);
    if (it == done_.end()) {
      if (!wait) break;
      jobDone_.wait(lock);
      continue;
    }
    const Done done = std::move(it->second);
    done_.erase(it);
    const size_t index = indexes_[printed_];
    indexes_.erase(printed_);
    ++printed_;
    if (!done.ok && !failed_) {
      failed_ = true;
      firstFailure_ = index;
    }
    const uint64_t printed = printed_;
    lock.unlock();
    if (!done.ok || !quiet_) {
      if (bar_ != nullptr) bar_->Finish();
      if (done.ok) {
        std::fprintf(ReportStream(done.path), "%s\n", done.line.c_str());
      } else {
        PrintError(done.line);
      }
    }
    if (bar_ != nullptr && total_ > 0) {
      bar_->Update(static_cast<uint32_t>(printed * 10000 / total_), printed == total_);
    }
    lock.lock();
  }
}

}  // namespace tavdv
