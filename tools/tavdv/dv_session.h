// An opened and probed DV file: the decoder, its stream information and what the tool works
// out itself from the file's size.
#ifndef TAVDV_TOOLS_TAVDV_DV_SESSION_H_
#define TAVDV_TOOLS_TAVDV_DV_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pulldown_choice.h"
#include "stdin_spool.h"
#include <tavdv/tav_frame_source.h>
#include <tavdv/tav_raw_dv_decode.h>
#include <tavdv/tav_raw_dv_helpers.h>
#include <tavdv/tav_raw_dv_host.h>
#include <tavdv/tavdv.h>

namespace tavdv {

class DvSession {
 public:
  DvSession() = default;
  DvSession(const DvSession&) = delete;
  DvSession& operator=(const DvSession&) = delete;

  // Opens and probes path. On failure prints one line on standard error and returns the exit
  // code; returns kExitOk on success.
  int Open(const std::string& path, PulldownChoice pulldown = PulldownChoice());

  CTavRawDvDecode* Decoder() const { return decoder_.get(); }
  const TAV_STREAM_INFO& Info() const { return *info_; }
  const TAV_VIDEO_STREAM_INFO& Video() const { return *info_->videoStreams[0]; }
  // The file as the user named it ("-": standard input), and where it is opened from (the
  // copy of standard input, for "-").
  const std::string& Path() const { return path_; }
  const std::string& OpenPath() const { return openPath_; }

  int64_t FileSize() const { return fileSize_; }
  // The size of the first system's frames (a frame of the other system has its own).
  uint32_t FrameSize() const { return frameSize_; }
  // Where the frames come from: the container, how they were found, the system stretches.
  const TAV_SOURCE_INFO& Source() const { return source_; }
  std::vector<TAV_SOURCE_SEGMENT> Segments() const;
  // Whole frames in the file (source frames, whatever the frame-rate mode).
  int64_t WholeFrames() const { return source_.frameCount; }
  // Bytes of a raw file after its last whole frame.
  int64_t TrailingBytes() const { return source_.trailingBytes; }
  // The file's frames as the decoder counts them (computed from the size under pulldown
  // removal, where the decoder counts film frames).
  int64_t NativeFrames() const { return PulldownActive() ? WholeFrames() : Video().frameCount; }
  // Frames the decoder serves: film frames when pulldown removal is on.
  int64_t ServedFrames() const { return Video().frameCount; }
  bool PulldownRequested() const { return pulldownRequested_; }
  // True when the probe kept pulldown removal on (525/60 or 1080/60i material, and with auto
  // some film).
  bool PulldownActive() const { return Video().frameRateNum == 24000; }
  // The cadence film frames are served by under pulldown removal (found with auto, else one
  // segment).
  const CadencePlan& Plan() const { return plan_; }
  // The file through the C API, for what the library works out over many frames (the
  // tape): opened on first use, then kept. TAVDV_OK or the open's code.
  uint32_t TapeHandle(tavdv_decoder** handle) const;

 private:
  struct HandleClose {
    void operator()(tavdv_decoder* handle) const { tavdv_close(handle); }
  };

  // The stream record and the source's layout, checked to hold a whole frame of video.
  int ReadStream(const std::string& name);
  int FixPlan(const PulldownChoice& pulldown);
  int ServeFoundCadence(const std::wstring& wide);

  // Declared first, so destroyed last: the stream record (info_) goes back to the decoder
  // that made it while the decoder is still there.
  tav::DecoderPtr decoder_;
  tav::StreamInfoPtr info_;
  std::string path_;
  std::string openPath_;
  StdinSpool spool_;
  int64_t fileSize_ = 0;
  uint32_t frameSize_ = tav::kFrameSize525;
  TAV_SOURCE_INFO source_ = {};
  bool pulldownRequested_ = false;
  CadencePlan plan_;
  mutable std::unique_ptr<tavdv_decoder, HandleClose> handle_;
};

// "raw DV", "AVI type 2", "QuickTime", "Matroska".
std::string ContainerText(const TAV_SOURCE_INFO& source);

// The path as the library takes it: UTF-8 decoded to code points. False for bytes that are
// not UTF-8.
inline bool Utf8ToWide(const std::string& text, std::wstring* wide) {
  return tav::WidePathFromUtf8(text, wide);
}

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_DV_SESSION_H_
