// tavdv: serves a raw DV file (a bare run of DV frames) to a host application through one
// abstract interface. This is the only header a host needs; it uses standard headers only.
//
// A raw DV file holds 120000-byte frames (525/60, 29.97 frames/s) or 144000-byte frames
// (625/50, 25 frames/s). Frame n starts at byte n x frame size.
//
// Typical use:
//   CTavRawDvDecode* dec = nullptr;
//   TAV_OPEN_MODE mode = {};
//   if (TavCreateRawDvDecode(&dec, L"tape.dv", mode, TAV_FRAMERATE_NATIVE,
//                            TAV_REPEAT_PATTERN_NONE) == TAV_OK) {
//     TAV_STREAM_INFO* info = nullptr;
//     if (dec->GetStreamInfo(&info) == TAV_OK) { ...; dec->ReleaseStreamInfo(info); }
//     dec->Release();
//   }
//
// Threads: one host thread calls a decoder at a time. Scene detection runs on threads of its
// own and reports to the host's ITavSceneChangeNotify.
#ifndef TAVDV_INTERFACE_TAV_RAW_DV_DECODE_H_
#define TAVDV_INTERFACE_TAV_RAW_DV_DECODE_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "tavdv_version.h"

// Windows: tavrawdv.dll. The library is built with TAVDV_BUILDING_LIBRARY (exports); a host
// includes this header without it (imports) and links libtavrawdv.dll.a (mingw) or
// tavrawdv.lib (MSVC). What crosses the DLL boundary safely: the abstract class and the
// host's ITavSceneChangeNotify (calls through their tables of operations), and the records
// (TAV_STREAM_INFO and its streams, TAV_SCENE_LIST), which the host reads in place. The
// library and the host may use different C runtimes, so memory is freed by the side that
// allocated it: give stream information back through ReleaseStreamInfo, never free or grow
// the library's vectors (a host appending to GetSceneList()'s tav::vector would realloc the
// library's storage on its own heap), and never copy or destroy a TAV_SCENE_LIST of the
// library. No C++ exception leaves the library: failures are result codes.
#if defined(_WIN32) && defined(TAVDV_BUILDING_LIBRARY)
#define TAV_RAWDV_API __declspec(dllexport)
#elif defined(_WIN32)
#define TAV_RAWDV_API __declspec(dllimport)
#else
#define TAV_RAWDV_API __attribute__((visibility("default")))
#endif

// ---------------------------------------------------------------------------------------------
// Result codes. Every operation with a result returns a 32-bit code; 0 is success.
// ---------------------------------------------------------------------------------------------
enum TAV_RESULT : uint32_t {
  TAV_OK = 0,
  // An object, record, table or working buffer cannot be allocated; no engine at creation; a
  // file of more than 0x7FFFFFFF frames at audio set-up; the audio converter out of memory.
  TAV_E_MEMORY = 0x10001,
  // The file cannot be opened (at creation, or by OpenFile).
  TAV_E_OPEN = 0x10002,
  // A null pointer where a result must be written, or an argument outside its range (for
  // example a pulldown phase other than -1 to 4). Nothing is written.
  TAV_E_INVALID_ARGUMENT = 0x10003,
  // A read from the file failed: the frame lies (partly) past the end of the file, the
  // position is negative, the file is closed, or the device reported an error.
  TAV_E_READ = 0x10005,
  // OpenFile on a decoder that has no file object.
  TAV_E_NO_FILE_OBJECT = 0x10009,
  // StartSceneDetect while a detection run is going on.
  TAV_E_DETECT_RUNNING = 0x1000a,
  // A scene-detection thread cannot be started or created.
  TAV_E_THREAD = 0x1000b,
  // StartSceneDetect without a notification sink.
  TAV_E_NO_SINK = 0x1000c,
  // The requested audio channel count cannot be produced from the stream's.
  TAV_E_CHANNELS = 0x1000d,
  // An audio range was delivered in full, with silence for frames whose audio could not be
  // extracted. The bytes delivered are valid.
  TAV_W_AUDIO_SILENCE = 0x1000f,
  // An audio range starts before the first sample or past the end of the file, or the file
  // ends before the range does (the samples up to the end are delivered).
  TAV_E_AUDIO_RANGE = 0x10012,
  // GetAudio: the stream index names no probed audio stream, the decoder was never probed, or
  // the stream's sampling rate has no audio block timing. Nothing is written.
  TAV_E_AUDIO_STREAM = 0x10013,
  // GetAudio in frame mode on a file without audio streams. Nothing is written; *bufferBytes
  // is the nominal length of one frame of stereo audio.
  TAV_E_NO_AUDIO = 0x10014,
  // The destination cannot hold what the request delivers (null buffer, or *bufferSize /
  // *bufferBytes too small). Nothing is written.
  TAV_E_BUFFER_TOO_SMALL = 0x10015,
  // The file is a container (AVI, QuickTime, Matroska) whose structure does not hold: a chunk,
  // box or element runs past its parent or the file, an index points outside the file or
  // back into frames already indexed, or a DV track's sample is not a DV frame's size
  // (creation).
  TAV_E_CONTAINER = 0x10020,
  // The file is a container without a DV track, or whose DV track holds no frame (creation).
  TAV_E_NO_DV_TRACK = 0x10021,
  // GetStreamInfo: a raw file that holds the start of a DV frame but not one whole frame, and
  // whose bytes the engine cannot take for a frame.
  TAV_E_NO_WHOLE_FRAME = 0x10022,
  // More than 4 audio streams; any other audio converter failure.
  TAV_E_AUDIO_STREAMS = 0x100ff,
  // A split film frame cannot be woven in the requested pixel format (pulldown removal).
  TAV_E_WEAVE_FORMAT = 0x80000010,
  // GetVideoFrame: a source frame cannot be read (or a negative film frame number).
  TAV_E_VIDEO_READ = 0x82000003,

  // Codes of the DV engine, passed to the host unchanged (GetStreamInfo, GetVideoFrame,
  // QueryFirstFrame). The high bit is set on all of them.
  // The bytes are not a DV frame: the first DIF block is no header (section type 0, block
  // number 0), or more than a quarter of the DIF blocks carry a section type or block number
  // other than their place in the sequence calls for. Damaged tape with a few wrong IDs or
  // missing sequences still counts as DV. GetVideoFrame decodes a frame of a file already
  // probed from its video blocks, whatever its header blocks hold; it gives this code only when
  // fewer than one video block in 16 can be read and no frame of the second before can be.
  TAV_E_ENGINE_NOT_DV = 0x83000001,
  // A DV frame of a kind that is not served: 100 Mb/s (DVCPRO HD; the VAUX source pack's
  // signal type says so), a 25 Mb/s channel that calls itself 50 Mb/s without its second DIF
  // channel, or a frame size that is no system's (120000/144000, twice that for 50 Mb/s).
  TAV_E_ENGINE_UNSUPPORTED = 0x83000002,
  // Unknown pixel format code.
  TAV_E_ENGINE_PIXEL_FORMAT = 0x83000003,
  // DecodeFrame: null destination, or *bufferSize smaller than the picture. Nothing is
  // written.
  TAV_E_ENGINE_BUFFER = 0x83000004,
  // The frame could not be decoded at all (the DV decoder gave no picture of the system's
  // size).
  TAV_E_ENGINE_DECODE = 0x83000005,
  // The engine ran out of memory.
  TAV_E_ENGINE_MEMORY = 0x83000006,
  // No audio extracted for the stream: the frame has no usable AAUX source pack for it (none,
  // damaged, unknown rate or quantisation, a count its blocks cannot hold), no such stream, or
  // every sample of the stream is damaged.
  TAV_E_ENGINE_NO_AUDIO = 0x83000010,
  // QueryFrame, DecodeFrame: the frame's DIF header (its DSF bit) names the other system than
  // the one the probe found (a file that changes from 625/50 to 525/60, for example). Also
  // GetVideoFrame and ReadRawFrame on a frame that the file holds at another size than the
  // probe's frame size: such a frame is read whole with TavReadSourceFrame.
  TAV_E_ENGINE_SYSTEM_MISMATCH = 0x83000011,
  // Audio was delivered, but some samples were damaged and concealed. Not an error; the bytes
  // delivered are valid. GetAudio returns it in frame mode for the frame, and for a
  // sample-accurate range that was delivered in full with every frame's audio extracted and
  // some frame's samples concealed (TAV_E_AUDIO_RANGE and TAV_W_AUDIO_SILENCE take precedence
  // over it). Damaged
  // samples are those holding the error code (0x8000 in 16-bit, 0x800 in 12-bit audio) or lying
  // in an audio block whose ID is wrong; each run of them is replaced by a straight line from
  // the channel's good sample before the run to its good sample after it (the nearest good
  // sample at the start or end of the frame; silence for a channel without good samples).
  TAV_W_ENGINE_AUDIO_CONCEALED = 0x00020001,
  // GetVideoFrame: nothing of the frame could be read, and the picture delivered is that of
  // the nearest readable frame of the second before it (TAV_DECODE_INFO_WHOLE_FRAME). Not an
  // error: the picture is valid. A frame with no readable frame before it keeps its error code
  // (TAV_E_ENGINE_NOT_DV).
  TAV_W_ENGINE_VIDEO_CONCEALED = 0x00020002,

  // Codes of the image field operations used by pulldown removal, passed to the host.
  // The destination capacity is too small for the field or the picture.
  TAV_E_IMAGE_CAPACITY = 0x84000001,
  // Null pointers, zero or odd picture sizes, or a row step that does not fit the width.
  TAV_E_IMAGE_ARGUMENT = 0x84000002,
};

// ---------------------------------------------------------------------------------------------
// Pixel formats of GetVideoFrame. Every picture is top-down (buffer line 0 is the top line of
// the picture; even lines form the top field) with tightly packed rows, 720 pixels wide and
// 480 (525/60) or 576 (625/50) lines high, or for 1080-line DVCPRO HD the stored 1280 (1080/60i)
// or 1440 (1080/50i) x 1080, or 960 x 720 for progressive 720-line DVCPRO HD (the stream
// record's imageWidth x imageHeight). RGB is converted from
// the stream's YUV with the BT.601 matrix (BT.709 for DVCPRO HD) and limited-range (16..235
// luma, 16..240 chroma) input, clamped to 0..255; the YUV formats keep the stream's limited range.
// Chroma is interpolated linearly from where DV samples it: 4:1:1 (525/60, 625/50 SMPTE 314M) one
// sample co-sited with the first of every four luma samples; 4:2:0 (625/50 IEC 61834) co-sited with
// the even luma samples, and within each field Cr on the field's even lines and Cb on its odd
// lines, never mixing the two fields. YUY2/UYVY chroma is co-sited with the even luma samples.
// I420/YV12 of 4:2:0 streams are the stream's planes unchanged; of 4:1:1 streams they are
// interlaced 4:2:0: chroma row 2k comes from the top field and row 2k + 1 from the bottom field
// only (sited a quarter and three quarters down the field's line pair), so a picture woven from the
// fields of two frames, as pulldown removal weaves them, keeps each field's own chroma.
// ---------------------------------------------------------------------------------------------
enum TAV_PIXEL_FORMAT : uint32_t {
  TAV_PIXEL_BGR24 = 1,   // 3 bytes a pixel: B, G, R
  TAV_PIXEL_RGB24 = 2,   // 3 bytes a pixel: R, G, B
  TAV_PIXEL_BGRA32 = 3,  // 4 bytes a pixel: B, G, R, A (A = 255)
  TAV_PIXEL_RGBA32 = 4,  // 4 bytes a pixel: R, G, B, A (A = 255)
  TAV_PIXEL_YUY2 = 5,    // packed 4:2:2, Y0 U Y1 V
  TAV_PIXEL_UYVY = 6,    // packed 4:2:2, U Y0 V Y1
  TAV_PIXEL_RAW_DV = 7,  // the frame's DV bytes, unchanged (frame size bytes)
  TAV_PIXEL_I420 = 8,    // planar 4:2:0: Y plane, then U, then V (each chroma plane w/2 x h/2)
  TAV_PIXEL_YV12 = 9,    // planar 4:2:0: Y plane, then V, then U
};

// Flags written to *decodeInfo by GetVideoFrame (0 under pulldown removal).
enum TAV_DECODE_INFO : uint32_t {
  TAV_DECODE_INFO_WIDE = 0x1,  // the picture is 16:9 (VAUX aspect), else 4:3
  // Damaged blocks were concealed while decoding: video DIF blocks with a wrong ID or whose
  // status nibble (STA) marks an error or a concealment by the recorder, or codes the decoder
  // could not read. A macroblock is lost when its DIF block is not video, out of its place or
  // with an uncorrected error, or when its picture is one only noise gives (a block swinging
  // between the ends of the range sample to sample; in a damaged video segment, a patch that
  // steps away from the intact picture on every side); it is degraded when its codes break
  // (it keeps what could be read: its DC, or its own area). Both are taken from the same place
  // of the frame before where that frame's macroblock is intact (TAV_DECODE_INFO_FROM_PREVIOUS);
  // without that, a lost macroblock is interpolated from the intact ones around it, field by
  // field, never grey. The same frame always gives the same picture, in any order of requests:
  // the frame before is read and decoded as part of the request.
  TAV_DECODE_INFO_CONCEALED = 0x2,
  TAV_DECODE_INFO_NO_VAUX = 0x4,  // the frame carries no VAUX source control pack
  // Some lost macroblocks were taken from the frame before.
  TAV_DECODE_INFO_FROM_PREVIOUS = 0x8,
  // Nothing of the frame could be read (blank or zeroed tape, noise, a dropout): the picture
  // is the nearest readable frame of the second before it (TAV_W_ENGINE_VIDEO_CONCEALED).
  TAV_DECODE_INFO_WHOLE_FRAME = 0x10,
  // Bits 16 to 31: the macroblocks lost and concealed (of 1350 or 1620; all of them for a
  // whole frame): decodeInfo >> TAV_DECODE_INFO_LOST_SHIFT.
  TAV_DECODE_INFO_LOST_SHIFT = 16,
};

// Values of the stream records (TAV_VIDEO_STREAM_INFO, TAV_AUDIO_STREAM_INFO).
enum TAV_VIDEO_ASPECT : uint32_t {  // videoAttr1
  TAV_VIDEO_ASPECT_4_3 = 0,
  TAV_VIDEO_ASPECT_16_9 = 1,
};
enum TAV_VIDEO_CHROMA : uint32_t {  // videoAttr2
  TAV_VIDEO_CHROMA_411 = 0,         // 4:1:1 (525/60, and 625/50 SMPTE 314M)
  TAV_VIDEO_CHROMA_420 = 1,         // 4:2:0 (625/50 IEC 61834)
  TAV_VIDEO_CHROMA_422 = 2,         // 4:2:2 (50 Mb/s, SMPTE 314M; 100 Mb/s, SMPTE 370M)
};
// audioAttr1 is the quantisation in bits: 16 (linear) or 12 (non-linear, delivered as 16).
enum TAV_AUDIO_LOCK : uint32_t {  // audioAttr2
  TAV_AUDIO_UNLOCKED = 0,
  TAV_AUDIO_LOCKED = 1,
};
enum TAV_CHANNEL_LAYOUT : uint32_t {  // channelLayout
  TAV_CHANNEL_LAYOUT_MONO = 1,
  TAV_CHANNEL_LAYOUT_STEREO = 3,  // left and right
};

// ---------------------------------------------------------------------------------------------
// Creation settings.
// ---------------------------------------------------------------------------------------------
struct TAV_OPEN_MODE {
  // Nonzero: the file is read with a random-access hint (hosts that seek); 0: plain reads,
  // and when the host asks for three or more consecutive frames in one pixel format and
  // buffer size, the decoder decodes the next ones ahead on worker threads (one a core, at
  // most 16, each with an engine of its own; at most workers + 2 pictures held). What the
  // host gets is what it would get one call at a time, also while the file is written: a
  // change of its size or modification time drops what was decoded ahead (a rewrite of the
  // same size within the file system's timestamp resolution of the previous change, a few
  // milliseconds on some systems, can go unseen). ReleaseBuffers (kinds 0 and 1), CloseFile,
  // GetStreamInfo and Release end the workers.
  uint8_t openFlag;
  uint8_t reserved[7];
};

enum TAV_FRAMERATE_MODE : uint32_t {
  TAV_FRAMERATE_NATIVE = 0,          // serve the file's frames as they are
  TAV_FRAMERATE_REMOVE_PULLDOWN = 1  // serve 24p film frames at 24000/1001 (525/60, 1080/60i)
};

// Where the file's first frame stands in the five-frame 2:3 pulldown cycle.
enum TAV_REPEAT_PATTERN_24P : uint32_t {
  TAV_REPEAT_PATTERN_NONE = 0,     // no pattern: pulldown removal is turned off by the probe
  TAV_REPEAT_PATTERN_PHASE0 = 16,  // the file begins at cycle position 0
  TAV_REPEAT_PATTERN_PHASE2 = 18,  // the file begins at cycle position 2
};

// ---------------------------------------------------------------------------------------------
// Stream information (GetStreamInfo). On a 32-bit build the records have exactly the layouts
// below (pointers 4 bytes); on 64-bit builds the same fields in the same order.
// ---------------------------------------------------------------------------------------------

// A growable array of pointers as the host reads it: first element, end of the elements, end
// of the storage, then an allocator slot. The decoder fills and frees it.
template <typename T>
struct TAV_PTR_VECTOR {
  T** first;
  T** last;
  T** storageEnd;
  uint8_t allocator;

  size_t size() const { return first ? static_cast<size_t>(last - first) : 0; }
  T* operator[](size_t i) const { return first[i]; }
  T* const* begin() const { return first; }
  T* const* end() const { return last; }
};

struct TAV_VIDEO_STREAM_INFO {    // 56 bytes on 32-bit
  uint32_t id;                    // 0: always 1
  uint32_t durationMs;            // 4: as in TAV_STREAM_INFO
  uint32_t videoAttr1;            // 8: TAV_VIDEO_ASPECT
  uint32_t videoAttr2;            // 12: TAV_VIDEO_CHROMA
  uint32_t bitRate;               // 16: frame size x 240 (28800000 or 34560000 at 25 Mb/s)
  uint32_t frameRateNum;          // 20: 30000, 25, or 24000 under pulldown removal
  uint32_t frameRateDen;          // 24: 1001, 1, or 1001 under pulldown removal
  uint32_t is625;                 // 28: 1 for 625/50 (and 1080/50i), 0 for 525/60
  alignas(8) int64_t frameCount;  // 32: frames the host can ask for (film frames under
                                  //     pulldown removal)
  uint32_t imageHeight;           // 40: 480 or 576; 1080 or 720 (DVCPRO HD)
  uint32_t imageWidth;            // 44: 720; 1280 or 1440 (stored for 1920), 960 (for 1280)
  uint8_t reservedFlag;           // 48: always 0
};

struct TAV_AUDIO_STREAM_INFO {      // 40 bytes on 32-bit
  uint32_t index;                   // 0: the streamIndex that GetAudio takes
  uint32_t durationMs;              // 4: as in TAV_STREAM_INFO
  uint32_t channels;                // 8: 1 or 2
  uint32_t sampleRate;              // 12: 48000, 44100 or 32000
  uint32_t audioAttr1;              // 16: quantisation in bits, 16 or 12
  uint32_t audioAttr2;              // 20: TAV_AUDIO_LOCK
  alignas(8) int64_t totalSamples;  // 24: nominal samples per frame x frame count
  uint32_t channelLayout;           // 32: TAV_CHANNEL_LAYOUT
};

struct TAV_STREAM_INFO {                               // 40 bytes on 32-bit
  uint32_t durationMs;                                 // 0: at most UINT32_MAX (49.7 days)
  uint32_t bitRate;                                    // 4: overall bits per second: the
                                                       //    bytes over whole seconds plus one
  TAV_PTR_VECTOR<TAV_VIDEO_STREAM_INFO> videoStreams;  // 8: exactly one entry
  TAV_PTR_VECTOR<TAV_AUDIO_STREAM_INFO> audioStreams;  // 24: one per audio stream (may be 0)
};

// ---------------------------------------------------------------------------------------------
// Scene detection.
// ---------------------------------------------------------------------------------------------
namespace tav {

// A growable array with malloc'd storage. It grows (doubling) when an append finds one free
// slot left, so one slot always stays free; assignment never shrinks the storage. When storage
// cannot be had, Append and Assign return false and the vector keeps its old storage.
template <typename T>
class vector {
 public:
  vector()
      : data(static_cast<T*>(std::malloc(16 * sizeof(T)))), count(0), capacity(data ? 16u : 0u) {}
  vector(const vector&) = delete;
  // An assignment cannot report a failed growth: a host that must know calls Assign.
  vector& operator=(const vector& other) {
    if (&other != this) static_cast<void>(Assign(other));
    return *this;
  }
  virtual ~vector() { std::free(data); }

  size_t size() const { return count; }
  const T& operator[](size_t i) const { return data[i]; }
  T& operator[](size_t i) { return data[i]; }

  bool Append(const T& value) {
    if (data == nullptr || count + 1 >= capacity) {
      const uint32_t grown = capacity == 0 ? 16u : capacity * 2u;
      if (grown <= capacity) return false;
      T* moved = static_cast<T*>(std::realloc(data, static_cast<size_t>(grown) * sizeof(T)));
      if (moved == nullptr) return false;
      data = moved;
      capacity = grown;
    }
    data[count++] = value;
    return true;
  }
  bool Assign(const vector& other) {
    if (&other == this) return true;
    count = 0;
    for (uint32_t i = 0; i < other.count; ++i) {
      if (!Append(other.data[i])) return false;
    }
    return true;
  }

  T* data;
  uint32_t count;
  uint32_t capacity;
};

}  // namespace tav

struct TAV_SCENE_LIST {           // 40 bytes on 32-bit
  alignas(8) int64_t startFrame;  // 0: first frame of the request
  alignas(8) int64_t endFrame;    // 8: last frame of the request, inclusive
  uint32_t sensitivity;           // 16: 0 to 10
  tav::vector<int64_t> scenes;    // 20: frames at which scenes begin, ascending; the
                                  //     first is always startFrame
  TAV_SCENE_LIST() : startFrame(0), endFrame(0), sensitivity(0) {}
  TAV_SCENE_LIST(const TAV_SCENE_LIST&) = delete;
  TAV_SCENE_LIST& operator=(const TAV_SCENE_LIST& other) {
    startFrame = other.startFrame;
    endFrame = other.endFrame;
    sensitivity = other.sensitivity;
    scenes = other.scenes;
    return *this;
  }
};

// Notification kinds and values.
enum TAV_SCENE_NOTIFY : uint32_t {
  TAV_SCENE_NOTIFY_START = 1,     // Notify(1, 1): the run began (notification thread); the
                                  // run reads no frame before this call has returned, so a
                                  // stop asked in it (or before it) always takes effect
  TAV_SCENE_NOTIFY_PROGRESS = 2,  // Notify(2, p): p in 1/10000 of the range (notification thread)
  TAV_SCENE_NOTIFY_END = 3,       // Notify(3, status): the run ended (watcher thread)
};
enum TAV_SCENE_STATUS : uint32_t {
  TAV_SCENE_COMPLETED = 0,
  TAV_SCENE_STOPPED = 1,
  TAV_SCENE_FAILED = 2,
};
enum TAV_SCENE_ERROR : uint32_t {   // NotifyError(kind), on the worker thread
  TAV_SCENE_ERROR_FILE_CLOSED = 1,  // the decoder's file is not open
  TAV_SCENE_ERROR_RESOURCES = 2,    // the scan cannot open its file or get its buffers, or the
                                    // stream was never probed
  TAV_SCENE_ERROR_EXCEPTION = 4,    // an unexpected failure ended the run (also: no memory for
                                    // the scene list)
};

// The host's notification sink. The decoder never owns or deletes it; it must outlive the
// run's end notification.
class ITavSceneChangeNotify {
 public:
  virtual uint32_t Notify(uint32_t kind, uint32_t value) = 0;
  virtual uint32_t NotifyError(uint32_t kind) = 0;

 protected:
  ~ITavSceneChangeNotify() = default;
};

// ---------------------------------------------------------------------------------------------
// The decoder. End it with Release(), never by deleting the pointer.
// ---------------------------------------------------------------------------------------------
class TAV_RAWDV_API CTavRawDvDecode {
 public:
  CTavRawDvDecode();
  CTavRawDvDecode(const CTavRawDvDecode& other);
  CTavRawDvDecode& operator=(const CTavRawDvDecode& other);

  // 0. Destroys the decoder. A scene-detection run still going on is stopped and awaited
  // first. The pointer is invalid afterwards.
  virtual void Release() = 0;

  // 1. Decodes frame frameNumber into buffer in *pixelFormat (TAV_PIXEL_FORMAT). *bufferSize is
  // the buffer's capacity; on success the engine leaves the bytes written there (format 7
  // keeps it). decodeInfo may be null; it receives TAV_DECODE_INFO flags (0 under pulldown
  // removal). Under pulldown removal frameNumber counts film frames.
  // Codes: 0; TAV_W_ENGINE_VIDEO_CONCEALED (a frame with nothing readable, served as the one
  // before it); TAV_E_MEMORY; TAV_E_VIDEO_READ (frame cannot be read, negative film frame);
  // TAV_E_BUFFER_TOO_SMALL (format 7 with a null buffer or *bufferSize below the frame size);
  // TAV_E_WEAVE_FORMAT; the engine's and the image operations' codes.
  virtual uint32_t GetVideoFrame(int64_t frameNumber, uint8_t* buffer, uint32_t* bufferSize,
                                 uint32_t* pixelFormat, uint32_t* decodeInfo) = 0;

  // 2. Audio of stream streamIndex as 16-bit samples, outputChannels interleaved.
  // Sample positions count the frame clock: frame n's audio begins where the block timing
  // puts it (blocks of 30 frames hold 48048, 44144 or 32032 samples at 525/60, of 25 frames
  // 48000, 44100 or 32000 at 625/50, every tenth 525/60 44.1 kHz block one more; inside a
  // block each frame spans the samples it records, the last what remains), at the stream's
  // rate. Each span holds the recorded audio: as recorded where the frames record what the
  // clock gives them (locked continuous audio); resampled onto the clock, band-limited, the
  // speed changing by at most a block's difference over a block, where they record a few more
  // or fewer (a recording break, an unlocked clock) or another rate (the mode changed). No
  // recorded sample is dropped or repeated; silence only for frames without audio.
  // sampleAccurate: exactly sampleCount samples from startSample; the buffer must hold
  // sampleCount x outputChannels x 2 bytes. A frame whose samples the engine delivered with
  // some concealed is delivered as in frame mode; only a frame without extractable audio
  // becomes silence. The result tells the worst that happened in the range, in this order:
  // TAV_E_AUDIO_RANGE, TAV_W_AUDIO_SILENCE, TAV_W_ENGINE_AUDIO_CONCEALED, 0.
  // Frame mode: the whole frame holding startSample; the buffer must hold
  // 2944 x outputChannels x 2 bytes. *bufferBytes: in, the buffer's size; out, the bytes
  // delivered.
  // Codes: 0; TAV_W_ENGINE_AUDIO_CONCEALED; TAV_W_AUDIO_SILENCE; TAV_E_AUDIO_RANGE;
  // TAV_E_AUDIO_STREAM; TAV_E_NO_AUDIO; TAV_E_BUFFER_TOO_SMALL; TAV_E_CHANNELS; TAV_E_MEMORY;
  // TAV_E_READ; TAV_E_AUDIO_STREAMS; engine codes (frame mode).
  virtual uint32_t GetAudio(int64_t startSample, uint32_t sampleCount, uint8_t* buffer,
                            uint32_t* bufferBytes, uint32_t outputChannels, uint32_t streamIndex,
                            bool sampleAccurate) = 0;

  // 3. Probes the file and hands out a new record (give it back to ReleaseStreamInfo). *info
  // is null after every failure. A successful probe forgets every audio frame kept from
  // before. Codes: 0; TAV_E_INVALID_ARGUMENT (info null); TAV_E_MEMORY; TAV_E_READ;
  // TAV_E_AUDIO_STREAMS; engine codes (TAV_E_ENGINE_NOT_DV, TAV_E_ENGINE_UNSUPPORTED).
  virtual uint32_t GetStreamInfo(TAV_STREAM_INFO** info) = 0;

  // 4. Checks the file's first frame with the engine: it must be a DV frame of a kind the
  // engine decodes (TAV_E_ENGINE_NOT_DV, TAV_E_ENGINE_UNSUPPORTED) of the system the probe found
  // (525/60 before any probe; TAV_E_ENGINE_SYSTEM_MISMATCH). a: nonzero also requires the frame to
  // decode (TAV_E_ENGINE_DECODE, TAV_E_ENGINE_MEMORY); b: reserved, ignored.
  // Codes: 0; TAV_E_MEMORY; TAV_E_READ; those engine codes.
  virtual uint32_t QueryFirstFrame(uint32_t a, uint32_t b) = 0;

  // 5. Frees a record from GetStreamInfo.
  virtual void ReleaseStreamInfo(TAV_STREAM_INFO* info) = 0;

  // 6. Copies the raw bytes of one frame (frame size bytes) into buffer.
  // Codes: 0; TAV_E_READ.
  virtual uint32_t ReadRawFrame(int64_t frameNumber, uint8_t* buffer) = 0;

  // 7. Starts scene detection over startFrame..endFrame (inclusive) on background threads at
  // the given thread priority (-2..2, -15, 15). On a probed file the range is held to its
  // frames (a negative startFrame becomes 0, an endFrame past the last frame the last frame),
  // and GetSceneList's record holds the range so held. Codes: 0; TAV_E_DETECT_RUNNING;
  // TAV_E_NO_SINK; TAV_E_MEMORY; TAV_E_THREAD.
  virtual uint32_t StartSceneDetect(int64_t startFrame, int64_t endFrame, uint32_t sensitivity,
                                    ITavSceneChangeNotify* sink, int priority) = 0;

  // 8. Asks a run to stop; returns at once. Always 0.
  virtual uint32_t StopSceneDetect() = 0;

  // 9. True while a run's worker exists.
  virtual bool IsSceneDetecting() = 0;

  // 10. The decoder's scene record; read it only while no run is going on.
  virtual TAV_SCENE_LIST* GetSceneList() = 0;

  // 11. Opens the file again after CloseFile. While the file is open, every read and the
  // scene scan reach the file that was opened, whatever happens to its name or to the
  // working directory. A reopen goes by name: the creation path made absolute at creation.
  // If the file was renamed or replaced meanwhile, it reaches the file that has that name now
  // (TAV_E_OPEN when none has); probe it again (GetStreamInfo) before asking for its frames.
  // Codes: 0; TAV_E_NO_FILE_OBJECT; TAV_E_OPEN.
  virtual uint32_t OpenFile() = 0;

  // 12. Closes the file; stream fields, buffers and caches are kept.
  virtual void CloseFile() = 0;

  // 13. With release 1, frees working buffers: kind 0 all, 1 video, 2 audio. Always 0.
  virtual uint32_t ReleaseBuffers(uint32_t kind, uint32_t release) = 0;

 protected:
  // Not virtual and not public: a decoder ends only through Release.
  ~CTavRawDvDecode() = default;
};

// Creates a decoder on the file at path. On success *decoder is the new decoder and the
// result is 0. Codes: TAV_E_INVALID_ARGUMENT (decoder null; nothing written); TAV_E_MEMORY
// (*decoder unchanged when the decoder object itself cannot be allocated, else null);
// TAV_E_OPEN (*decoder null): no such file, or one that cannot be read by position (a
// directory, a FIFO, a socket, a character device; regular files and block devices are
// served). The open never blocks.
TAV_RAWDV_API uint32_t TavCreateRawDvDecode(CTavRawDvDecode** decoder, const wchar_t* path,
                                            const TAV_OPEN_MODE& openMode,
                                            TAV_FRAMERATE_MODE frameRateMode,
                                            TAV_REPEAT_PATTERN_24P repeatPattern);

// Creates a decoder as TavCreateRawDvDecode does, with the file's first frame at any position
// of the 2:3 pulldown cycle: pulldownPhase 0 to 4 (0 and 2 are what the repeat patterns 16 and
// 18 give), or -1 for no pattern. With TAV_FRAMERATE_REMOVE_PULLDOWN, film frames are served
// from that position; the film frame count follows from it. Codes as TavCreateRawDvDecode;
// TAV_E_INVALID_ARGUMENT (nothing written) for a null decoder pointer or a phase outside -1..4.
TAV_RAWDV_API uint32_t TavCreateRawDvDecodeAtPhase(CTavRawDvDecode** decoder, const wchar_t* path,
                                                   const TAV_OPEN_MODE& openMode,
                                                   TAV_FRAMERATE_MODE frameRateMode,
                                                   int32_t pulldownPhase);

#endif  // TAVDV_INTERFACE_TAV_RAW_DV_DECODE_H_
