// The decoder object behind CTavRawDvDecode. Its operations are defined by subsystem:
// decoder/ (object life, raw reads, file, buffers), probe/, video/, audio/ and scene/.
#ifndef TAVDV_DECODER_TAV_RAW_DV_DECODE_IMPL_H_
#define TAVDV_DECODER_TAV_RAW_DV_DECODE_IMPL_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_audio_converter.h"
#include "platform/tav_file.h"
#include "platform/tav_frame_index.h"
#include "platform/tav_memory.h"
#include "platform/tav_msg_thread.h"
#include "platform/tav_thread.h"

class CVideoReadAhead;

// Frame frameNumber's place in the file at the probe's frame size: by the index, or without one
// (a test's file object) cut into frames from the file's start. False for no such frame.
bool LocateDvFrame(const CTavFrameIndex* frameIndex, uint32_t frameSize, int64_t frameNumber,
                   TavFrameSpan* span);
// Frame frameNumber read whole into buffer (frameSize bytes): TAV_E_READ for no such frame or a
// failed read, TAV_E_ENGINE_SYSTEM_MISMATCH for a frame of another size.
uint32_t ReadDvFrame(CTavFile& file, const CTavFrameIndex* frameIndex, uint32_t frameSize,
                     int64_t frameNumber, uint8_t* buffer);

class CTavRawDvDecodeImpl final : public CTavRawDvDecode, public CDvFrame {
 public:
  CTavRawDvDecodeImpl();
  ~CTavRawDvDecodeImpl() override;

  // Steps of the factories after construction: engine, file object, settings. pulldownPhase
  // is the cycle position of frame 0 (0 to 4), or -1 for no pattern.
  [[nodiscard]] uint32_t Open(const wchar_t* path, const TAV_OPEN_MODE& openMode,
                              TAV_FRAMERATE_MODE frameRateMode, int32_t pulldownPhase);

  // CTavRawDvDecode, in slot order (StopSceneDetect and ReleaseBuffers always return 0).
  void Release() override;
  [[nodiscard]] uint32_t GetVideoFrame(int64_t frameNumber, uint8_t* buffer, uint32_t* bufferSize,
                                       uint32_t* pixelFormat, uint32_t* decodeInfo) override;
  [[nodiscard]] uint32_t GetAudio(int64_t startSample, uint32_t sampleCount, uint8_t* buffer,
                                  uint32_t* bufferBytes, uint32_t outputChannels,
                                  uint32_t streamIndex, bool sampleAccurate) override;
  [[nodiscard]] uint32_t GetStreamInfo(TAV_STREAM_INFO** info) override;
  [[nodiscard]] uint32_t QueryFirstFrame(uint32_t a, uint32_t b) override;
  void ReleaseStreamInfo(TAV_STREAM_INFO* info) override;
  [[nodiscard]] uint32_t ReadRawFrame(int64_t frameNumber, uint8_t* buffer) override;
  [[nodiscard]] uint32_t StartSceneDetect(int64_t startFrame, int64_t endFrame,
                                          uint32_t sensitivity, ITavSceneChangeNotify* sink,
                                          int priority) override;
  uint32_t StopSceneDetect() override;
  bool IsSceneDetecting() override;
  TAV_SCENE_LIST* GetSceneList() override;
  [[nodiscard]] uint32_t OpenFile() override;
  void CloseFile() override;
  uint32_t ReleaseBuffers(uint32_t kind, uint32_t release) override;

  // CDvFrame.
  [[nodiscard]] uint32_t ReadFrame(int64_t frameNumber, uint8_t* buffer) override;

  // Sync mode at sampleRate (32000, 44100 or 48000) instead of the first frame's: every
  // stream's frame clock counts that rate, and audio recorded at another is converted to it
  // (audio/served_rate.cpp). Lasts until the next probe.
  [[nodiscard]] uint32_t ServeAudioAt(uint32_t sampleRate);
  // Frame frameNumber's place in the file at the probe's frame size; false for no such frame.
  bool LocateFrame(int64_t frameNumber, TavFrameSpan* span) const;
  // (Re)builds frameIndex over the open file; the builder's code, as a result code.
  [[nodiscard]] uint32_t IndexFile();

  // GetVideoFrame as it runs on the calling thread, without read-ahead: native frames or, with
  // pulldown removal on, film frames (video/video_frame.cpp).
  [[nodiscard]] uint32_t DecodeVideoFrame(int64_t frameNumber, uint8_t* buffer,
                                          uint32_t* bufferSize, uint32_t* pixelFormat,
                                          uint32_t* decodeInfo);
  // Read-ahead (video/read_ahead_request.cpp): GetVideoFrame under the sequential hint, and
  // the end of a read-ahead (its workers joined, its ring freed) before anything it relies
  // on changes: the file's state, the stream fields, the video buffers, the decoder's life.
  [[nodiscard]] uint32_t GetVideoFrameReadingAhead(int64_t frameNumber, uint8_t* buffer,
                                                   uint32_t* bufferSize, uint32_t* pixelFormat,
                                                   uint32_t* decodeInfo);
  void StopReadAhead();
  // True when the file's stamp differs from readAheadStamp, which then takes the new one.
  bool FileChangedUnderReadAhead();

  // Film frame -> source frames under 2:3 pulldown removal (video/pulldown.cpp).
  void MapPulldownFrame(int64_t filmFrame, int64_t* firstSource, int64_t* secondSource) const;

  // Scene detection (scene/): stops a run that is still going on and waits for the worker,
  // watcher and notification thread of every run before returning; the destructor calls it
  // first. Called on one of a run's own threads (the decoder released from inside a sink
  // call), it waits only until that run's threads are done with the decoder and leaves the
  // rest of the run to its watcher, which touches nothing of the decoder any more.
  void StopAndAwaitSceneDetect();
  // The worker bodies and the watcher of one run (scene/).
  [[nodiscard]] uint32_t ScanScenes(struct CTavSceneRun* run);
  [[nodiscard]] uint32_t ReplayScenes(struct CTavSceneRun* run);
  [[nodiscard]] uint32_t WatchSceneDetect(struct CTavSceneRun* run);

  CTavFile* file;
  // Where each frame of the file lies; built with the file object, again when it is reopened.
  std::shared_ptr<const CTavFrameIndex> frameIndex;
  TavMemory probeBuffer;  // the first frame's bytes read by GetStreamInfo
  TavMemory audioReadBuffer;
  TavMemory audioConvertBuffer;
  TavMemory pulldownFrameBuffer;
  TavMemory firstFieldBuffer;
  TavMemory secondFieldBuffer;
  TavAudioConverter audioConverter;
  TAV_AUCONV_PARAM audioSourceParam;
  std::atomic<TavThreadHandle> detectThread;
  std::atomic<TavThreadHandle> watchThread;
  std::atomic<int32_t> runFlag;
  ITavSceneChangeNotify* notifySink;
  uint32_t detectStatus;
  CTavSceneChgNotifyMsgThread* notifyThread;  // left by a failed start; each run owns its own
  TAV_SCENE_LIST sceneResult;
  TAV_SCENE_LIST lastScan;
  // Runs whose watcher has not been reaped yet, newest first. Only the thread making an
  // interface call links and unlinks entries; a watcher only marks its own run finished.
  struct CTavSceneRun* sceneRuns = nullptr;
  TAV_FRAMERATE_MODE frameRateMode;
  TAV_REPEAT_PATTERN_24P repeatPattern;
  int32_t pulldownPhase;
  // Set by TavCreateRawDvDecodeWithCadence: film frames served segment by segment, in place of
  // the one cadence of pulldownPhase.
  std::unique_ptr<struct CTavCadencePlan> cadencePlan;
  // Read-ahead: allowed by the sequential hint (openFlag 0) until it proves impossible; the
  // running one, if any; and the last video request (frame -1: none that could start one).
  bool readAheadAllowed = false;
  std::unique_ptr<CVideoReadAhead> readAhead;
  int64_t lastVideoFrame = -1;
  uint32_t lastVideoFormat = 0;
  uint32_t lastVideoBufferSize = 0;
  uint32_t videoRunLength = 0;  // consecutive requests up to the last one, of one kind
  // The file's stamp when the ring's pictures began to be read (valid with a running one).
  TavFileStamp readAheadStamp;
  uint64_t framesServedAhead = 0;  // requests answered from a read-ahead ring, for tests
};

#endif  // TAVDV_DECODER_TAV_RAW_DV_DECODE_IMPL_H_
