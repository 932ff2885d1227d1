/* tavdv frame metadata: what one DV frame says about the tape it was recorded on, read from its
 * own bytes without decoding the picture. The recorded timecode (subcode pack 0x13), the
 * recording date and time (packs 0x62/0x63 in VAUX or subcode), the recording start and end
 * marks (VAUX 0x61, AAUX 0x51), the signal (header, VAUX 0x60/0x61), the status (STA) of every
 * video DIF block and the audio error codes (IEC 61834-4, SMPTE 314M).
 *
 * A C header (C99 and C++); the function is exported by the tavdv shared library.
 *
 *   uint8_t frame[144000];
 *   decoder->ReadRawFrame(n, frame);              // frameSize bytes, as the probe found
 *   tavdv_frame_metadata meta;
 *   if (tavdv_read_frame_metadata(frame, frameSize, &meta) == TAVDV_METADATA_OK &&
 *       meta.timecode.present && meta.timecode.plausible) { ... meta.timecode.hours ... }
 */
#ifndef TAVDV_INTERFACE_TAVDV_METADATA_H_
#define TAVDV_INTERFACE_TAVDV_METADATA_H_

#include <stddef.h>
#include <stdint.h>

/* Windows: exported while the library is built (TAVDV_BUILDING_LIBRARY), imported by hosts. */
#if defined(_WIN32) && defined(TAVDV_BUILDING_LIBRARY)
#define TAVDV_METADATA_API __declspec(dllexport)
#elif defined(_WIN32)
#define TAVDV_METADATA_API __declspec(dllimport)
#else
#define TAVDV_METADATA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes (the values of the library's TAV_RESULT codes of the same meaning). */
#define TAVDV_METADATA_OK 0u
/* frame or out is null; nothing written. */
#define TAVDV_METADATA_E_INVALID_ARGUMENT 0x10003u
/* size is below one 525/60 frame (120000 bytes); *out zeroed. */
#define TAVDV_METADATA_E_SHORT_FRAME 0x10015u
/* the bytes are not a DV frame (and not one repeated byte); *out zeroed but for system,
 * frame_bytes, blank and total_video_blocks. */
#define TAVDV_METADATA_E_NOT_DV 0x83000001u

/* Values of tavdv_frame_metadata.system. */
#define TAVDV_FRAME_525_60 0u
#define TAVDV_FRAME_625_50 1u

/* Values of tavdv_datetime.date_source / time_source. */
#define TAVDV_FROM_NONE 0u
#define TAVDV_FROM_VAUX 1u
#define TAVDV_FROM_SUBCODE 2u

/* Values of tavdv_frame_metadata.aspect (display mode of the VAUX source control pack). */
#define TAVDV_FRAME_ASPECT_4_3 0u
#define TAVDV_FRAME_ASPECT_16_9 1u

/* The recorded timecode (subcode pack 0x13, the value most of its copies carry). */
typedef struct tavdv_timecode {
  uint8_t present;    /* a timecode pack was found */
  uint8_t plausible;  /* its digits are decimal and in range (frames below 30 or 25, no
                         drop-frame label 00/01 at the start of a minute not divisible by 10) */
  uint8_t drop_frame; /* DF flag (525/60) */
  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t frames;
  uint8_t reserved;
} tavdv_timecode;

/* The recording date (pack 0x62) and time (pack 0x63), from VAUX when it carries them, else
 * from the subcode. A field that is absent or not a plausible date or time reads 0. */
typedef struct tavdv_datetime {
  uint8_t date_source; /* TAVDV_FROM_*: where a plausible date was found, NONE for none */
  uint8_t time_source; /* TAVDV_FROM_*: where a plausible time was found */
  uint16_t year;       /* four digits: two-digit years 70-99 are 1970-1999, 00-69 2000-2069 */
  uint8_t month;       /* 1-12 */
  uint8_t day;         /* 1-31 */
  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t has_frames; /* the time pack also names the frame within the second */
  uint8_t frames;
  uint8_t reserved;
} tavdv_datetime;

typedef struct tavdv_frame_metadata {
  uint32_t system;           /* TAVDV_FRAME_525_60 or _625_50: the layout the frame was read with */
  uint32_t frame_bytes;      /* bytes of that layout: 120000 or 144000; 240000 or 288000 for a
                                whole 50 Mb/s or 720-line frame (both DIF channels read), 480000 or
                                576000 for a whole 1080-line 100 Mb/s frame (all four) */
  uint8_t blank;             /* every byte of those frame_bytes is the same (blank tape, zeros);
                                all its video blocks count as errors, nothing else is read */
  uint8_t other_system;      /* the header's DSF names the other system than the size given
                                (exactly 120000 or 144000) does */
  uint8_t dsf;               /* header DSF bit: 0 525/60, 1 625/50 */
  uint8_t apt;               /* header APT (3 bits) */
  uint8_t has_video_source;  /* VAUX source pack (0x60) found */
  uint8_t stype;             /* its STYPE (5 bits); 0 when absent */
  uint8_t has_video_control; /* VAUX source control pack (0x61) found */
  uint8_t aspect;            /* TAVDV_FRAME_ASPECT_*: 16:9 for display mode 010, else 4:3 */
  uint8_t recording_start;   /* REC ST marks a recording start (VAUX 0x61 or AAUX 0x51) */
  uint8_t recording_end;     /* REC END marks a recording end (AAUX 0x51) */
  uint8_t has_audio;         /* an AAUX source pack (0x50) found */
  uint8_t audio_bits;        /* 16 or 12 (0 without audio) */
  tavdv_timecode timecode;
  tavdv_datetime recorded;
  /* Video DIF blocks of the frame (1350 or 1620 a DIF channel), those marked as an error that was
   * not concealed (STA 0111 or 1111) or whose block ID is wrong (lost), and those the recorder
   * concealed (any other nonzero STA). */
  uint32_t total_video_blocks;
  uint32_t error_video_blocks;
  uint32_t concealed_video_blocks;
  /* Audio samples of the frame's count that carry the error code (0x8000, or 0x800 for 12-bit)
   * or lie in an audio block whose ID is wrong, per channel pair: 16-bit audio is one pair
   * (both halves of the frame), 12-bit audio one pair per half; a 50 Mb/s frame has one pair
   * in each DIF channel, and a 1080-line frame's four pairs count in [0] (DIF channels 0 and
   * 2) and [1] (channels 1 and 3). */
  uint32_t audio_error_samples[2];
} tavdv_frame_metadata;

/* Per DIF sequence, what tavdv_frame_metadata sums over the frame, and which pack areas
 * carry any pack at all. Sequences alternate between the recorder's two heads (even and odd
 * sequences lie on one head's tracks each), so errors on one parity only point at a head,
 * not at the tape. */
typedef struct tavdv_frame_blocks {
  uint32_t sequences; /* DIF sequences of the layout read: 10 or 12 */
  /* Video blocks in error (or lost) and concealed, as in tavdv_frame_metadata (a 50 or 100
   * Mb/s frame's DIF channels summed sequence by sequence). */
  uint16_t video_error_blocks[12];
  uint16_t video_concealed_blocks[12];
  /* Audio blocks (9 a sequence) whose ID is wrong or that hold an error-code sample. */
  uint16_t audio_error_blocks[12];
  uint8_t has_subcode_pack;  /* a subcode block carries a pack other than 0xFF (no info) */
  uint8_t has_vaux_pack;     /* likewise a VAUX block */
  uint8_t has_aaux_pack;     /* likewise an audio block */
  uint8_t has_audio_control; /* an AAUX source control pack (0x51) */
  /* The VAUX closed caption pack (0x65): the two line-21 bytes of each field as recorded
   * (EIA-608, odd parity in bit 7), field 1 first; the value most copies carry. */
  uint8_t has_closed_caption;
  uint8_t closed_caption[4];
  uint8_t reserved[3];
} tavdv_frame_blocks;

/* Reads the metadata of one frame: `size` bytes at `frame` (as ReadRawFrame delivers them;
 * at least 120000). The layout read is the one the header's DSF bit names when the buffer
 * holds that many bytes, else 525/60; a 50 Mb/s or 1080-line 100 Mb/s frame (its VAUX source
 * pack says so) given whole has the video blocks and audio of every DIF channel counted, its
 * packs read from the first; nothing beyond `size` bytes is read.
 * Returns TAVDV_METADATA_OK (also for a blank frame: *out says blank),
 * TAVDV_METADATA_E_INVALID_ARGUMENT, TAVDV_METADATA_E_SHORT_FRAME or TAVDV_METADATA_E_NOT_DV. */
TAVDV_METADATA_API uint32_t tavdv_read_frame_metadata(const void* frame, size_t size,
                                                      tavdv_frame_metadata* out);

/* Reads the metadata of one frame as tavdv_read_frame_metadata does (same arguments, codes
 * and *meta) and, in the same pass, its per-sequence counts into *blocks (zeroed on failure).
 * meta and blocks must not be null. */
TAVDV_METADATA_API uint32_t tavdv_read_frame_blocks(const void* frame, size_t size,
                                                    tavdv_frame_metadata* meta,
                                                    tavdv_frame_blocks* blocks);

#ifdef __cplusplus
}
#endif

#endif /* TAVDV_INTERFACE_TAVDV_METADATA_H_ */
