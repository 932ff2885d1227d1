/* tavdv C API: raw DV files for C programs and other languages' foreign-function layers.
 * It compiles as C99 and as C++, and needs no other tavdv header. Link with libtavrawdv.
 *
 * A raw DV file holds 120000-byte frames (525/60, 29.97 frames/s) or 144000-byte frames
 * (625/50, 25 frames/s), one after the other.
 *
 *   tavdv_decoder* dv = NULL;
 *   if (tavdv_open(&dv, "tape.dv", NULL) == TAVDV_OK) {
 *     tavdv_stream_info info;
 *     tavdv_get_stream_info(dv, &info);
 *     size_t bytes = 0;
 *     tavdv_frame_bytes(dv, TAVDV_PIXEL_RGB24, &bytes);
 *     unsigned char* rgb = malloc(bytes);
 *     if (rgb && tavdv_read_frame(dv, 0, TAVDV_PIXEL_RGB24, rgb, bytes, NULL) == TAVDV_OK) ...
 *     free(rgb);
 *     tavdv_close(dv);
 *   }
 *
 * Results: every function that can fail returns a tavdv_result, TAVDV_OK (0) on success. The
 * codes are those of the C++ interface (tav_raw_dv_decode.h) with the same values;
 * tavdv_result_name gives a code's name. TAVDV_W_AUDIO_SILENCE, TAVDV_W_AUDIO_CONCEALED and
 * TAVDV_W_VIDEO_CONCEALED are warnings: the data was delivered (tavdv_failed tells them from
 * failures). A null
 * pointer where the function must read or write, a null handle, or an argument outside its
 * range gives TAVDV_E_INVALID_ARGUMENT and writes nothing. No C++ exception leaves a function.
 *
 * Threads:
 * - A handle is used by one thread at a time. Different handles are independent.
 * - Exception: tavdv_stop_scene_detection, tavdv_is_detecting_scenes and
 *   tavdv_wait_scene_detection may be called from any thread while the handle is open, also
 *   while another thread is inside a function of the same handle.
 * - Scene detection runs on threads of the library. While it runs, the other functions may be
 *   used as usual (frames and audio are read apart from the scan).
 * - The progress callback runs on the library's notification thread, one call at a time, in
 *   order. From inside it call no function of the same handle except tavdv_stop_scene_detection
 *   and tavdv_is_detecting_scenes (tavdv_wait_scene_detection would wait for the callback itself,
 *   and tavdv_close for the run).
 */
#ifndef TAVDV_INTERFACE_TAVDV_H_
#define TAVDV_INTERFACE_TAVDV_H_

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(TAVDV_BUILDING_LIBRARY)
#define TAVDV_API __declspec(dllexport)
#else
#define TAVDV_API __declspec(dllimport)
#endif
#else
#define TAVDV_API __attribute__((visibility("default")))
#endif

#include "tavdv_version.h" /* TAVDV_VERSION and its parts */

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t tavdv_result;

/* Result codes (see tav_raw_dv_decode.h for when each one is given). */
#define TAVDV_OK UINT32_C(0)
#define TAVDV_E_MEMORY UINT32_C(0x10001)
#define TAVDV_E_OPEN UINT32_C(0x10002) /* also: a path that is not UTF-8 */
#define TAVDV_E_INVALID_ARGUMENT UINT32_C(0x10003)
#define TAVDV_E_READ UINT32_C(0x10005)
#define TAVDV_E_NO_FILE_OBJECT UINT32_C(0x10009)
#define TAVDV_E_DETECT_RUNNING UINT32_C(0x1000a)
#define TAVDV_E_THREAD UINT32_C(0x1000b)
#define TAVDV_E_NO_SINK UINT32_C(0x1000c)
#define TAVDV_E_CHANNELS UINT32_C(0x1000d)
#define TAVDV_W_AUDIO_SILENCE UINT32_C(0x1000f)
#define TAVDV_E_AUDIO_RANGE UINT32_C(0x10012)
#define TAVDV_E_AUDIO_STREAM UINT32_C(0x10013)
#define TAVDV_E_NO_AUDIO UINT32_C(0x10014)
#define TAVDV_E_BUFFER_TOO_SMALL UINT32_C(0x10015)
#define TAVDV_E_CONTAINER UINT32_C(0x10020)      /* a container whose structure does not hold */
#define TAVDV_E_NO_DV_TRACK UINT32_C(0x10021)    /* a container without DV frames */
#define TAVDV_E_NO_WHOLE_FRAME UINT32_C(0x10022) /* the start of a DV frame, no whole one */
#define TAVDV_E_AUDIO_STREAMS UINT32_C(0x100ff)
#define TAVDV_E_WEAVE_FORMAT UINT32_C(0x80000010)
#define TAVDV_E_VIDEO_READ UINT32_C(0x82000003)
#define TAVDV_E_ENGINE_NOT_DV UINT32_C(0x83000001)
#define TAVDV_E_ENGINE_UNSUPPORTED UINT32_C(0x83000002)
#define TAVDV_E_ENGINE_PIXEL_FORMAT UINT32_C(0x83000003)
#define TAVDV_E_ENGINE_BUFFER UINT32_C(0x83000004)
#define TAVDV_E_ENGINE_DECODE UINT32_C(0x83000005)
#define TAVDV_E_ENGINE_MEMORY UINT32_C(0x83000006)
#define TAVDV_E_ENGINE_NO_AUDIO UINT32_C(0x83000010)
#define TAVDV_E_ENGINE_SYSTEM_MISMATCH UINT32_C(0x83000011)
#define TAVDV_W_AUDIO_CONCEALED UINT32_C(0x00020001)
#define TAVDV_W_VIDEO_CONCEALED UINT32_C(0x00020002) /* frame unreadable: an earlier one's */
#define TAVDV_E_IMAGE_CAPACITY UINT32_C(0x84000001)
#define TAVDV_E_IMAGE_ARGUMENT UINT32_C(0x84000002)
/* Of the C API alone: a long read stopped by its progress callback (tavdv_tape.h). */
#define TAVDV_E_STOPPED UINT32_C(0x10030)
/* tavdv_merge (tavdv_merge.h): the passes are not of one tape; the write callback failed. */
#define TAVDV_E_MERGE_DIFFERENT_TAPES UINT32_C(0x10031)
#define TAVDV_E_MERGE_WRITE UINT32_C(0x10032)

/* Pixel formats. Pictures are top-down with tightly packed rows, of the stored size of
 * tavdv_stream_info (720 x 480 or 576; 1280 or 1440 x 1080 for 100 Mb/s); RGB is BT.601 (BT.709 for
 * 100 Mb/s) from limited-range YUV, the YUV formats keep the stream's range. */
#define TAVDV_PIXEL_BGR24 UINT32_C(1)  /* B, G, R */
#define TAVDV_PIXEL_RGB24 UINT32_C(2)  /* R, G, B */
#define TAVDV_PIXEL_BGRA32 UINT32_C(3) /* B, G, R, A = 255 */
#define TAVDV_PIXEL_RGBA32 UINT32_C(4) /* R, G, B, A = 255 */
#define TAVDV_PIXEL_YUY2 UINT32_C(5)   /* packed 4:2:2, Y0 U Y1 V */
#define TAVDV_PIXEL_UYVY UINT32_C(6)   /* packed 4:2:2, U Y0 V Y1 */
#define TAVDV_PIXEL_RAW_DV UINT32_C(7) /* the frame's DV bytes */
#define TAVDV_PIXEL_I420 UINT32_C(8)   /* planar 4:2:0: Y, U, V (chroma w/2 x h/2) */
#define TAVDV_PIXEL_YV12 UINT32_C(9)   /* planar 4:2:0: Y, V, U */

/* Flags of tavdv_read_frame's *decode_info (0 under pulldown removal). */
#define TAVDV_DECODE_INFO_WIDE UINT32_C(0x1)          /* 16:9 */
#define TAVDV_DECODE_INFO_CONCEALED UINT32_C(0x2)     /* damaged blocks were concealed */
#define TAVDV_DECODE_INFO_NO_VAUX UINT32_C(0x4)       /* no VAUX source control pack */
#define TAVDV_DECODE_INFO_FROM_PREVIOUS UINT32_C(0x8) /* lost blocks from the frame before */
#define TAVDV_DECODE_INFO_WHOLE_FRAME UINT32_C(0x10)  /* unreadable: an earlier frame's */
/* Bits 16-31 of *decode_info: the macroblocks lost and concealed (of 1350 or 1620 a DIF
 * channel). */
#define TAVDV_DECODE_INFO_LOST_SHIFT 16

/* Frame-rate modes of tavdv_open_settings. */
#define TAVDV_FRAMERATE_NATIVE UINT32_C(0) /* the file's frames as they are */
/* 24p film frames at 24000/1001 (525/60 and 1080/60i; other systems are served as they are) */
#define TAVDV_FRAMERATE_REMOVE_PULLDOWN UINT32_C(1)
/* The 2:3 cadence found from the pictures, segment by segment (every frame is decoded once at
 * open): film frames of the film segments, the frames of the others as they are; the
 * segments: tavdv_cadence_segments (tavdv_film.h). pulldown_phase is not read. */
#define TAVDV_FRAMERATE_FIND_CADENCE UINT32_C(2)

/* Outcome of a scene-detection run (tavdv_wait_scene_detection). */
#define TAVDV_SCENE_COMPLETED UINT32_C(0)
#define TAVDV_SCENE_STOPPED UINT32_C(1)
#define TAVDV_SCENE_FAILED UINT32_C(2)
/* Why a run failed (0: it did not). */
#define TAVDV_SCENE_ERROR_FILE_CLOSED UINT32_C(1) /* the decoder's file is not open */
#define TAVDV_SCENE_ERROR_RESOURCES UINT32_C(2)   /* no working buffers for the scan */
#define TAVDV_SCENE_ERROR_EXCEPTION UINT32_C(4)   /* an unexpected failure, or no memory */

#define TAVDV_MAX_AUDIO_STREAMS 4
/* The most samples per channel one frame of audio holds (frame mode buffers). */
#define TAVDV_AUDIO_FRAME_MAX_SAMPLES 2944
/* Progress values run from 0 to this. */
#define TAVDV_PROGRESS_FULL UINT32_C(10000)
/* tavdv_wait_scene_detection without a time limit. */
#define TAVDV_WAIT_FOREVER UINT32_C(0xFFFFFFFF)

/* An open DV file. */
typedef struct tavdv_decoder tavdv_decoder;

/* Creation settings; a null pointer means TAVDV_OPEN_SETTINGS_DEFAULT. */
typedef struct tavdv_open_settings {
  uint32_t random_access;   /* nonzero: the file is read with a random-access hint */
  uint32_t frame_rate_mode; /* TAVDV_FRAMERATE_* */
  int32_t pulldown_phase;   /* the first frame's place in the 2:3 cycle, 0 to 4; -1: none
                             * (pulldown removal then stays off) */
} tavdv_open_settings;
#define TAVDV_OPEN_SETTINGS_DEFAULT \
  { 0u, TAVDV_FRAMERATE_NATIVE, -1 }

typedef struct tavdv_audio_stream_info {
  uint32_t index;             /* the stream argument of the audio functions */
  uint32_t channels;          /* 1 or 2 */
  uint32_t sample_rate;       /* 48000, 44100 or 32000 */
  uint32_t quantization_bits; /* 16, or 12 (delivered as 16) */
  uint32_t locked;            /* 1: audio locked to video */
  uint32_t channel_layout;    /* 1 mono, 3 left and right */
  uint32_t duration_ms;
  int64_t total_samples; /* per channel: the sample positions tavdv_read_audio serves, 0 to
                          * total_samples - 1 (asking for all of them from 0 succeeds) */
} tavdv_audio_stream_info;

/* The two ways to count a stream's samples (the mode argument of the audio map functions).
 * SYNC: the positions of tavdv_read_audio, on the frame clock: frame n's audio begins at a
 * position fixed by the frame count alone (frames of 1601.6 samples on average at 48 kHz
 * 525/60, the 1600/1602 pattern of locked audio), so audio and pictures stay in step whatever
 * the recording did. EXACT: the samples the frames record, each once and in recording order, 0
 * being the first recorded sample (tavdv_read_audio_exact); frames without audio hold none. */
#define TAVDV_AUDIO_SYNC UINT32_C(0)
#define TAVDV_AUDIO_EXACT UINT32_C(1)

/* A run of frames of one audio mode (tavdv_audio_segments). */
typedef struct tavdv_audio_segment {
  int64_t first_frame; /* frames of the file */
  int64_t last_frame;
  uint32_t sample_rate;       /* 0: the frames record no audio */
  uint32_t streams;           /* channel pairs recorded: streams 0 to streams - 1 */
  uint32_t quantization_bits; /* 16 or 12 */
  uint32_t locked;            /* 1: audio locked to video */
} tavdv_audio_segment;

/* Where the frames come from (docs/containers.md): the container, how its frames were found,
 * and what a raw capture held beyond its frames. */
#define TAVDV_CONTAINER_RAW_DV UINT32_C(0)
#define TAVDV_CONTAINER_AVI UINT32_C(1)
#define TAVDV_CONTAINER_QUICKTIME UINT32_C(2)
#define TAVDV_CONTAINER_MATROSKA UINT32_C(3)

typedef struct tavdv_source_info {
  uint32_t container;          /* TAVDV_CONTAINER_* */
  uint32_t frame_index;        /* how the frames were found: TAV_FRAME_INDEX of
                                * tav_frame_source.h (0 each raw frame's header, 1 frames of the
                                * probed size, 2 idx1, 3 OpenDML, 4 movi walk, 5 QuickTime
                                * sample tables, 6 Matroska clusters) */
  uint32_t avi_type;           /* 1 or 2 for an AVI, else 0 */
  uint32_t audio_tracks;       /* the container's audio tracks beside the DV (not used) */
  int64_t skipped_bytes;       /* raw DV: bytes before the first whole frame */
  int64_t trailing_bytes;      /* raw DV: bytes after the last whole frame */
  int64_t stray_header_frames; /* frames whose header names the other system inside a stretch */
  uint32_t system_segments;    /* stretches of one frame size: tavdv_system_segments */
  uint32_t pcm_channels;       /* an AVI's first PCM track: 0 without one */
  uint32_t pcm_sample_rate;
  uint32_t pcm_bits;
  int64_t pcm_samples; /* samples per channel; -1 when its index cannot be read */
} tavdv_source_info;

typedef struct tavdv_system_segment {
  int64_t first_frame;
  int64_t frame_count;
  uint32_t frame_bytes; /* each frame's size: tavdv_read_source_frame reads them whole */
  uint32_t is625;       /* 1 for 625/50, 0 for 525/60 */
} tavdv_system_segment;

typedef struct tavdv_stream_info {
  uint32_t duration_ms;        /* at most UINT32_MAX: full_duration_ms has it whole */
  uint32_t bit_rate;           /* overall bits per second as the stream record has it: the
                                * file's bytes over whole seconds plus one (exact_bit_rate is
                                * the usable figure) */
  uint32_t width;              /* the stored picture: 720 (25 and 50 Mb/s), 1280 (1080/60i),
                                * 1440 (1080/50i) or 960 (720p); display_width is what it is
                                * shown at */
  uint32_t height;             /* 480, 576, 1080 or 720 */
  uint32_t frame_rate_num;     /* 30000, 25, 60000 or 50 (720p), or 24000 under pulldown
                                * removal */
  uint32_t frame_rate_den;     /* 1001, 1, or 1001 */
  int64_t frame_count;         /* frames tavdv_read_frame serves (film frames under removal) */
  int64_t source_frame_count;  /* frames in the file: raw frames and scene detection count
                                * these */
  uint32_t frame_bytes;        /* bytes of one raw frame: 120000 or 144000 (25 Mb/s), 240000
                                * or 288000 (50 Mb/s), 480000 or 576000 (100 Mb/s) */
  uint32_t is625;              /* 1 for 625/50 (and 1080/50i), 0 for 525/60 */
  uint32_t wide;               /* 1: 16:9, 0: 4:3 */
  uint32_t chroma_420;         /* 1: 4:2:0 (625/50 IEC), 0: 4:1:1 or 4:2:2 (50 Mb/s) */
  uint32_t pulldown_removed;   /* 1: frames are film frames, 2:3 pulldown removed */
  uint32_t audio_stream_count; /* 0 to TAVDV_MAX_AUDIO_STREAMS */
  tavdv_audio_stream_info audio[TAVDV_MAX_AUDIO_STREAMS];
  uint32_t megabits;   /* the kind of DV: 25, 50 (4:2:2, two DIF channels a frame) or 100
                        * (1080-line 4:2:2, four DIF channels; 720-line, two DIF channels at
                        * twice the frame rate) */
  uint32_t chroma_422; /* 1: 4:2:2 (50 and 100 Mb/s) */
  /* The overall rate over the exact duration: the bits of the whole frames over frames x
   * frame period (28771229 for 525/60, 28800000 for 625/50, twice these at 50 Mb/s), where
   * bit_rate is the record's figure. Placed last, so that every field before it keeps its
   * offset. */
  uint32_t exact_bit_rate;
  /* The file's duration in milliseconds whatever its length: duration_ms (and each audio
   * stream's) stops at UINT32_MAX, 49.7 days (a file of about 14 TiB). */
  int64_t full_duration_ms;
  /* The size the picture is shown at: 1920 x 1080 for 1080-line pictures (stored 1280 or 1440
   * wide), 1280 x 720 for 720-line ones (stored 960); 720 x 480 or 576 for 25 and 50 Mb/s ones,
   * whose pixels are not square (wide gives the shape). After every earlier field, which keep their
   * offsets. */
  uint32_t display_width;
  uint32_t display_height;
} tavdv_stream_info;

/* Progress of a scene-detection run, 0 when it begins, then up to TAVDV_PROGRESS_FULL. Return
 * nonzero to stop the run. Runs on the library's notification thread. */
typedef int (*tavdv_progress_callback)(void* context, uint32_t progress);

/* Opens the DV file at path (UTF-8: raw DV, or DV in AVI, QuickTime/MP4 or Matroska, told by
 * its bytes) and reads its stream information. On success *decoder is the new handle; after
 * any failure it is null. Codes: TAVDV_E_OPEN (cannot be opened, or the path is not valid
 * UTF-8), TAVDV_E_INVALID_ARGUMENT (null decoder or path, phase outside -1..4),
 * TAVDV_E_MEMORY, TAVDV_E_READ (shorter than a frame), TAVDV_E_CONTAINER, TAVDV_E_NO_DV_TRACK,
 * the engine's codes for bytes that are no DV the library decodes (25 and 50 Mb/s). */
TAVDV_API tavdv_result tavdv_open(tavdv_decoder** decoder, const char* path,
                                  const tavdv_open_settings* settings);

/* Closes the handle; a scene-detection run still going on is stopped and awaited first. A
 * null handle is ignored. */
TAVDV_API void tavdv_close(tavdv_decoder* decoder);

/* The stream information read at open. */
TAVDV_API tavdv_result tavdv_get_stream_info(const tavdv_decoder* decoder, tavdv_stream_info* info);

/* Bytes of one picture in pixel_format (TAVDV_PIXEL_RAW_DV: of one raw frame). Codes:
 * TAVDV_E_ENGINE_PIXEL_FORMAT for an unknown format. */
TAVDV_API tavdv_result tavdv_frame_bytes(const tavdv_decoder* decoder, uint32_t pixel_format,
                                         size_t* bytes);

/* Decodes frame (a film frame under pulldown removal) into buffer in pixel_format.
 * buffer_bytes below tavdv_frame_bytes gives TAVDV_E_BUFFER_TOO_SMALL; nothing is written past
 * the picture. decode_info may be null; else it receives TAVDV_DECODE_INFO_* flags. Codes: the
 * C++ GetVideoFrame's (TAVDV_E_VIDEO_READ for a frame outside the file, ...). */
TAVDV_API tavdv_result tavdv_read_frame(tavdv_decoder* decoder, int64_t frame,
                                        uint32_t pixel_format, void* buffer, size_t buffer_bytes,
                                        uint32_t* decode_info);

/* Copies the DV bytes of frame of the file (frame_bytes of them). Codes: TAVDV_E_READ,
 * TAVDV_E_BUFFER_TOO_SMALL. */
TAVDV_API tavdv_result tavdv_read_raw_frame(tavdv_decoder* decoder, int64_t frame, void* buffer,
                                            size_t buffer_bytes);

/* Exactly sample_count samples per channel of audio stream stream from start_sample, as 16-bit
 * samples with channels (1 or 2) interleaved; buffer_bytes must be at least
 * sample_count x channels x 2. Positions are the frame clock's (TAVDV_AUDIO_SYNC below); a pair
 * that only later segments record is served too, as the next stream (silence where no frame
 * records it). *bytes_written (may be null) receives the bytes delivered.
 * Codes: the C++ GetAudio's (TAVDV_W_AUDIO_SILENCE, TAVDV_E_AUDIO_RANGE, ...). */
TAVDV_API tavdv_result tavdv_read_audio(tavdv_decoder* decoder, uint32_t stream,
                                        int64_t start_sample, uint32_t sample_count,
                                        uint32_t channels, int16_t* samples, size_t buffer_bytes,
                                        size_t* bytes_written);

/* The audio of the whole frame that holds sample (a position of tavdv_read_audio), as the frame
 * records it; the buffer must hold TAVDV_AUDIO_FRAME_MAX_SAMPLES x channels samples.
 * *bytes_written (may be null) tells how many bytes the frame gave. */
TAVDV_API tavdv_result tavdv_read_audio_frame(tavdv_decoder* decoder, uint32_t stream,
                                              int64_t sample, uint32_t channels, int16_t* samples,
                                              size_t buffer_bytes, size_t* bytes_written);

/* Exact mode: sample_count of the samples stream records, from exact position start_sample,
 * every recorded sample once and in recording order, as 16-bit samples in channels (1: the
 * pair's rounded mean, or 2). A segment is served at its own sampling rate
 * (tavdv_audio_segments tells which); stream may be any pair a segment records, also one that
 * the open-time stream information does not list. Codes as tavdv_read_audio's:
 * TAVDV_E_AUDIO_RANGE past the last recorded sample (with the samples up to it),
 * TAVDV_W_AUDIO_SILENCE when a frame's samples could not be extracted (silence of the frame's
 * recorded length in their place). The first exact-mode call reads the packs of every frame. */
TAVDV_API tavdv_result tavdv_read_audio_exact(tavdv_decoder* decoder, uint32_t stream,
                                              int64_t start_sample, uint32_t sample_count,
                                              uint32_t channels, int16_t* samples,
                                              size_t buffer_bytes, size_t* bytes_written);

/* Serves sync mode (tavdv_read_audio, frame mode and the map's TAVDV_AUDIO_SYNC) at sample_rate,
 * 32000, 44100 or 48000, instead of the rate of the file's first frame: every frame's audio is
 * resampled to it on the frame clock (as recorded where it already has that rate). The stream
 * information's sample_rate and total_samples follow. Codes: TAVDV_E_INVALID_ARGUMENT (another
 * rate), TAVDV_E_AUDIO_STREAM (a file without audio). */
TAVDV_API tavdv_result tavdv_set_audio_rate(tavdv_decoder* decoder, uint32_t sample_rate);

/* The samples per channel of stream that mode (TAVDV_AUDIO_SYNC or _EXACT) serves, positions 0
 * to *count - 1. SYNC gives total_samples; EXACT the recorded samples, read from the packs of
 * every frame on first use. */
TAVDV_API tavdv_result tavdv_audio_sample_count(tavdv_decoder* decoder, uint32_t stream,
                                                uint32_t mode, int64_t* count);

/* The frame of the file that holds sample (a position of mode) of stream. TAVDV_E_AUDIO_RANGE
 * for a position past the stream's last. */
TAVDV_API tavdv_result tavdv_audio_frame_of_sample(tavdv_decoder* decoder, uint32_t stream,
                                                   uint32_t mode, int64_t sample, int64_t* frame);

/* Where frame's audio of stream begins in mode's positions, and how many it holds (0 for a
 * frame without audio in exact mode). Reading *count samples from *first_sample gives the
 * frame's audio; the next frame begins at *first_sample + *count. */
TAVDV_API tavdv_result tavdv_audio_frame_samples(tavdv_decoder* decoder, uint32_t stream,
                                                 uint32_t mode, int64_t frame,
                                                 int64_t* first_sample, uint32_t* count);

/* The file's audio as segments of one mode (sampling rate, channel pairs, quantisation,
 * locking, audio present or not), in frame order, covering every frame; a run of frames
 * without audio shorter than a second lies inside the segment around it (dropouts). *count
 * receives the number of segments; segments (may be null when capacity is 0) receives them
 * when capacity is large enough, else TAVDV_E_BUFFER_TOO_SMALL. Reads the packs of every frame
 * on first use. */
TAVDV_API tavdv_result tavdv_audio_segments(tavdv_decoder* decoder, tavdv_audio_segment* segments,
                                            size_t capacity, size_t* count);

/* Where the frames come from: the container and how they were found. */
TAVDV_API tavdv_result tavdv_get_source_info(const tavdv_decoder* decoder, tavdv_source_info* info);

/* The stretches of one frame size (one system) in frame order: one for most files, more for a
 * file whose system changes. *count receives their number; segments (may be null when
 * capacity is 0) receives them when capacity is large enough, else TAVDV_E_BUFFER_TOO_SMALL. */
TAVDV_API tavdv_result tavdv_system_segments(const tavdv_decoder* decoder,
                                             tavdv_system_segment* segments, size_t capacity,
                                             size_t* count);

/* Frame's DV bytes at its own size (a frame of the other system included; tavdv_read_raw_frame
 * serves the first system's), *frame_bytes its size. Codes: TAVDV_E_READ,
 * TAVDV_E_BUFFER_TOO_SMALL (nothing written; a buffer of 576000 bytes holds any frame). */
TAVDV_API tavdv_result tavdv_read_source_frame(tavdv_decoder* decoder, int64_t frame, void* buffer,
                                               size_t buffer_bytes, size_t* frame_bytes);

/* Starts scene detection over the file's frames first_frame..last_frame (inclusive, held to
 * the file's frames) at sensitivity 0 to 10, on threads of the library, and returns at once.
 * progress may be null.
 * A request inside the range of the last completed run, at the same sensitivity, is answered
 * from that run's list. Codes: TAVDV_E_DETECT_RUNNING (a run has not ended yet),
 * TAVDV_E_INVALID_ARGUMENT (sensitivity above 10), TAVDV_E_MEMORY, TAVDV_E_THREAD. */
TAVDV_API tavdv_result tavdv_start_scene_detection(tavdv_decoder* decoder, int64_t first_frame,
                                                   int64_t last_frame, uint32_t sensitivity,
                                                   tavdv_progress_callback progress, void* context);

/* Asks the run to stop and returns at once; the run then ends with TAVDV_SCENE_STOPPED. */
TAVDV_API tavdv_result tavdv_stop_scene_detection(tavdv_decoder* decoder);

/* 1 from a successful start until the run's end has been delivered, else 0 (also for null). */
TAVDV_API int tavdv_is_detecting_scenes(tavdv_decoder* decoder);

/* Waits up to timeout_ms milliseconds (TAVDV_WAIT_FOREVER: no limit) for the last started run
 * to end, then writes its outcome: *status TAVDV_SCENE_*, *error_kind TAVDV_SCENE_ERROR_* or 0
 * (either may be null); after a start that failed, TAVDV_SCENE_FAILED with kind 0. Codes:
 * TAVDV_E_DETECT_RUNNING when the time ran out, TAVDV_E_INVALID_ARGUMENT when no run was ever
 * started. */
TAVDV_API tavdv_result tavdv_wait_scene_detection(tavdv_decoder* decoder, uint32_t timeout_ms,
                                                  uint32_t* status, uint32_t* error_kind);

/* The frames at which scenes begin, ascending, of the last run that completed (empty after a
 * stopped or failed one). *count receives the number of them; frames (may be null when
 * capacity is 0) receives them when capacity is large enough, else TAVDV_E_BUFFER_TOO_SMALL.
 * TAVDV_E_DETECT_RUNNING while a run has not ended. */
TAVDV_API tavdv_result tavdv_get_scene_list(tavdv_decoder* decoder, int64_t* frames,
                                            size_t capacity, size_t* count);

/* The name of a result code ("TAVDV_E_OPEN"), "TAVDV_UNKNOWN_RESULT" for other values. The
 * string is static. */
TAVDV_API const char* tavdv_result_name(tavdv_result code);

/* 0 for TAVDV_OK and the warnings, 1 for every other code. */
TAVDV_API int tavdv_failed(tavdv_result code);

#ifdef __cplusplus
}
#endif

#endif /* TAVDV_INTERFACE_TAVDV_H_ */
