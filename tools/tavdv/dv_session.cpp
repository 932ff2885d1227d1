// Opening and probing a DV file through the public interface, with one-line errors for every
// way it can fail.
#include "dv_session.h"

#include "counted.h"
#include "file_system.h"
#include "messages.h"

namespace tavdv {

namespace {

// The one line for a decoder that could not be made: why the file did not open, from what
// the file system says of it, or the decoder's own result.
int CreateFailure(const std::string& name, const PathStatus& status, uint32_t rc) {
  if (rc != TAV_E_OPEN) return FailWithResult(name, rc);
  const bool positional = status.regular || status.blockDevice;
  const std::string reason = !status.exists ? status.error
                             : positional
                                 ? "cannot open the file"
                                 : "not a file that can be read by position (a pipe, socket or "
                                   "character device)";
  PrintError(name + ": cannot open: " + reason + " (" + ResultName(rc) + " " + Hex(rc) + ")");
  return kExitCannotOpen;
}

// The one line for a file the decoder opened but found no stream in, told by its size.
int StreamInfoFailure(const std::string& name, uint32_t rc, int64_t fileSize) {
  if (fileSize == 0) {
    PrintError(name + ": the file is empty: " + DescribeResult(rc));
    return kExitNotDv;
  }
  if (rc == TAV_E_NO_WHOLE_FRAME) {
    PrintError(name + ": truncated: " + Counted(fileSize, "byte") +
               ", less than one DV frame: the start of a frame, not one whole frame (" +
               ResultName(rc) + " " + Hex(rc) + ")");
    return kExitNotDv;
  }
  if (fileSize < tav::kFrameSize525) {
    PrintError(name + ": not a DV file, or truncated: " + Counted(fileSize, "byte") +
               ", less than one DV frame: " + DescribeResult(rc));
    return ExitCodeFor(rc) == kExitOk ? kExitFailure : ExitCodeFor(rc);
  }
  if (rc == TAV_E_ENGINE_NOT_DV) {
    PrintError(name + ": not a DV file: " + DescribeResult(rc));
    return kExitNotDv;
  }
  return FailWithResult(name, rc);
}

}  // namespace

int DvSession::Open(const std::string& name, PulldownChoice pulldown) {
  path_ = name;
  openPath_ = name;
  pulldownRequested_ = pulldown.Requested();
  if (name == "-") {
    std::string error;
    if (!spool_.Fill(&openPath_, &error)) {
      PrintError("-: " + error);
      return kExitCannotOpen;
    }
  }
  const std::string& path = openPath_;

  const PathStatus status = StatPath(path);
  if (status.exists && status.directory) {
    PrintError(name + ": is a directory, not a DV file");
    return kExitCannotOpen;
  }

  std::wstring wide;
  if (!Utf8ToWide(path, &wide)) {
    PrintError(name + ": cannot open: the path is not valid UTF-8");
    return kExitCannotOpen;
  }

  CTavRawDvDecode* created = nullptr;
  const uint32_t rc = CreateChosenDecoder(wide, pulldown, &created);
  if (rc != TAV_OK) return CreateFailure(name, status, rc);
  decoder_.reset(created);
  if (!status.exists) {
    PrintError(name + ": " + status.error);
    return kExitCannotOpen;
  }
  fileSize_ = status.size;
  const int probed = ReadStream(name);
  if (probed != kExitOk) return probed;
  return pulldown.kind == PulldownChoice::kAuto ? ServeFoundCadence(wide) : FixPlan(pulldown);
}

int DvSession::ReadStream(const std::string& name) {
  TAV_STREAM_INFO* record = nullptr;
  uint32_t rc = decoder_->GetStreamInfo(&record);
  info_ = tav::StreamInfoPtr(record, tav::StreamInfoDeleter{decoder_.get()});
  if (rc != TAV_OK) return StreamInfoFailure(name, rc, fileSize_);
  if (info_ == nullptr || info_->videoStreams.size() == 0) {
    PrintError(name + ": the decoder reported no video stream");
    return kExitFailure;
  }
  frameSize_ = tav::FrameSize(Video());
  rc = TavGetSourceInfo(decoder_.get(), &source_);
  if (rc != TAV_OK) return FailWithResult(name, rc);
  if (WholeFrames() == 0) {
    const int64_t held = fileSize_ - source_.skippedBytes;
    PrintError(name + ": truncated: " + Counted(fileSize_, "byte") +
               (source_.skippedBytes > 0
                    ? ", of which " + Counted(held, "byte") + " from the first frame header on"
                    : std::string()) +
               ", shorter than one " + std::to_string(frameSize_) + "-byte DV frame");
    return kExitNotDv;
  }
  return kExitOk;
}

std::string ContainerText(const TAV_SOURCE_INFO& source) {
  switch (source.container) {
    case TAV_CONTAINER_AVI:
      return "AVI type " + std::to_string(source.aviType);
    case TAV_CONTAINER_QUICKTIME:
      return "QuickTime";
    case TAV_CONTAINER_MATROSKA:
      return "Matroska";
    default:
      return "raw DV";
  }
}

std::vector<TAV_SOURCE_SEGMENT> DvSession::Segments() const {
  std::vector<TAV_SOURCE_SEGMENT> segments(source_.segmentCount);
  for (uint32_t i = 0; i < source_.segmentCount; ++i) {
    if (TavGetSourceSegment(decoder_.get(), i, &segments[i]) != TAV_OK) segments[i] = {};
  }
  return segments;
}

uint32_t DvSession::TapeHandle(tavdv_decoder** handle) const {
  if (handle_ == nullptr) {
    tavdv_decoder* opened = nullptr;
    const uint32_t rc = tavdv_open(&opened, openPath_.c_str(), nullptr);
    if (rc != TAVDV_OK) return rc;
    handle_.reset(opened);
  }
  *handle = handle_.get();
  return TAVDV_OK;
}

// One segment over the file at the position given.
int DvSession::FixPlan(const PulldownChoice& pulldown) {
  if (PulldownActive()) {
    plan_.SetFixed(WholeFrames(), pulldown.kind == PulldownChoice::kPhase
                                      ? pulldown.phase
                                      : static_cast<int32_t>(pulldown.pattern) - 16);
  }
  return kExitOk;
}

// Finds the cadence over the whole file and opens the decoder again to serve it.
int DvSession::ServeFoundCadence(const std::wstring& wide) {
  TAV_CADENCE_MAP* found = nullptr;
  uint32_t rc = TavFindCadenceSegments(wide.c_str(), &found);
  if (rc != TAV_OK) return FailWithResult(path_ + ": cannot find the 2:3 cadence", rc);
  CadenceMapPtr map(found);
  CTavRawDvDecode* created = nullptr;
  const TAV_OPEN_MODE mode = {};
  rc = TavCreateRawDvDecodeWithCadence(&created, wide.c_str(), mode, map.get());
  if (rc != TAV_OK) return FailWithResult(path_, rc);
  info_.reset();
  decoder_.reset(created);
  TAV_STREAM_INFO* record = nullptr;
  rc = decoder_->GetStreamInfo(&record);
  info_ = tav::StreamInfoPtr(record, tav::StreamInfoDeleter{decoder_.get()});
  if (rc != TAV_OK) return FailWithResult(path_, rc);
  plan_.SetFound(std::move(map));
  return kExitOk;
}

}  // namespace tavdv
