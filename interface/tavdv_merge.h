/* tavdv merge: several captures (passes) of one tape made into one raw DV stream, DIF block by
 * DIF block. A worn tape reads differently on every pass; each block of the merged stream comes
 * from a pass that read it intact. C99 and C++; link with libtavrawdv.
 *
 *   static int write_frame(void* file, const void* frame, size_t bytes) {
 *     return fwrite(frame, 1, bytes, (FILE*)file) == bytes ? 0 : 1;
 *   }
 *   const char* passes[] = {"pass1.dv", "pass2.dv", "pass3.dv"};
 *   tavdv_merge_report* report = NULL;
 *   tavdv_result rc = tavdv_merge(passes, 3, NULL, write_frame, out, NULL, NULL, &report);
 *   if (rc == TAVDV_OK) {
 *     tavdv_merge_counts merged;
 *     tavdv_merge_get_counts(report, TAVDV_MERGE_MERGED, &merged);
 *     printf("%lld damaged frames left\n", (long long)merged.damaged_frames);
 *     tavdv_merge_report_free(report);
 *   }
 *
 * Alignment. The passes are raw DV files of one system. Frames are matched by their recorded
 * timecode and recording date and time where the packs give plausible values, and by their
 * contents: the subcode, audio and video blocks that both copies read intact must be the
 * same bytes (different timecodes, dates or times always make different frames). A frame
 * that a capture dropped is taken from a pass that has it; a frame that a capture repeated
 * (while another pass moved on) is not doubled; a frame that matches none of its neighbours
 * but stands in the same place in two passes is not mixed with the other copy: the copy
 * with more intact blocks is taken whole. Frames are looked for up to search_frames frames
 * ahead in each pass; across a longer gap (a pass that lost more) the recorded date, time and
 * timecode order the frames where both sides carry them, and without them the gap is not
 * bridged: the passes' frames then follow one another.
 *
 * Blocks. Per merged frame, every DIF block (header, subcode, VAUX, audio, video) comes from
 * the first pass, in the order given, that holds it intact: video with STA 0000, audio with no
 * sample carrying the error code, subcode with every sync block readable, VAUX with as many
 * packs as any copy; the ID must be right in each case. Where no pass has it intact, the
 * version most passes agree on, else the first pass's. A block keeps its place in the frame.
 *
 * Threads: the call runs on the caller's thread, the callbacks too.
 */
#ifndef TAVDV_INTERFACE_TAVDV_MERGE_H_
#define TAVDV_INTERFACE_TAVDV_MERGE_H_

#include "tavdv.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TAVDV_MERGE_MAX_PASSES 16
/* tavdv_merge_get_counts: the merged stream instead of a pass. */
#define TAVDV_MERGE_MERGED UINT32_C(0xFFFFFFFF)

/* Block kinds of tavdv_merge_frame.blocks. */
#define TAVDV_MERGE_BLOCK_HEADER 0
#define TAVDV_MERGE_BLOCK_SUBCODE 1
#define TAVDV_MERGE_BLOCK_VAUX 2
#define TAVDV_MERGE_BLOCK_AUDIO 3
#define TAVDV_MERGE_BLOCK_VIDEO 4
#define TAVDV_MERGE_BLOCK_KINDS 5

typedef struct tavdv_merge_settings {
  uint32_t search_frames; /* how far ahead a frame is looked for in each pass; 0: 150 (16 at
                             least) */
  uint32_t reserved;      /* 0 */
} tavdv_merge_settings;
#define TAVDV_MERGE_SETTINGS_DEFAULT \
  { 0u, 0u }

/* Damage counts as tavdv_read_frame_metadata reads them (and `tavdv check` reports them). */
typedef struct tavdv_merge_counts {
  int64_t frames;                 /* a pass: its whole frames; merged: frames written */
  int64_t damaged_frames;         /* frames with an error or concealed video block, an audio
                                     error sample, or that are blank or not DV */
  int64_t error_video_blocks;     /* video blocks with an error STA or a wrong ID */
  int64_t concealed_video_blocks; /* video blocks the recorder concealed */
  int64_t audio_error_samples;    /* samples carrying the error code, both channel pairs */
  /* A pass only (0 for the merged stream): */
  int64_t missing_frames;   /* merged frames the pass holds no copy of (dropped by its
                               capture, or outside it) */
  int64_t repeated_frames;  /* frames repeating the pass's previous one, left out */
  int64_t unmatched_frames; /* frames in a merged frame's place that could not be matched to
                               it, left out */
} tavdv_merge_counts;

typedef struct tavdv_merge_summary {
  uint32_t pass_count;
  uint32_t frame_bytes; /* 120000 or 144000 */
  uint32_t is625;
  uint32_t reserved;
  int64_t merged_frames;
  int64_t left_damaged_blocks; /* blocks of the merged stream that no pass held intact */
  int64_t differing_frames;    /* merged frames that are not pass 1's frame as it was: the
                                  records of tavdv_merge_get_frame */
} tavdv_merge_summary;

/* Where one merged frame came from. */
typedef struct tavdv_merge_frame {
  int64_t frame;                              /* in the merged stream */
  int64_t pass_frame[TAVDV_MERGE_MAX_PASSES]; /* per pass: its frame that gave blocks, or -1 */
  uint32_t blocks[TAVDV_MERGE_MAX_PASSES][TAVDV_MERGE_BLOCK_KINDS]; /* per pass, per kind: the
                                                                       blocks taken from it */
  uint32_t left_damaged;                                            /* blocks no pass held intact */
  uint32_t reserved;
} tavdv_merge_frame;

/* What a merge did; from tavdv_merge, freed with tavdv_merge_report_free. */
typedef struct tavdv_merge_report tavdv_merge_report;

/* Receives each merged frame in order (bytes: frame_bytes). 0 goes on; anything else stops the
 * merge, which returns TAVDV_E_MERGE_WRITE. */
typedef int (*tavdv_merge_write_callback)(void* context, const void* frame, size_t bytes);

/* Merges pass_count (1 to TAVDV_MERGE_MAX_PASSES) raw DV files, paths in UTF-8, in order of
 * preference, and hands the merged frames to write. progress (may be null) is called on the
 * caller's thread from 0 to TAVDV_PROGRESS_FULL; nonzero stops the merge (TAVDV_E_STOPPED).
 * On success *report is the report; after any failure it is null. Codes: TAVDV_E_INVALID_ARGUMENT
 * (null paths, write or report, a count outside 1..16, settings outside their range),
 * TAVDV_E_OPEN, TAVDV_E_READ and the engine's codes for a pass that cannot be read as DV,
 * TAVDV_E_MERGE_DIFFERENT_TAPES (passes of different systems, or none of the first frames of a
 * pass is among the first frames of pass 1), TAVDV_E_STOPPED, TAVDV_E_MERGE_WRITE,
 * TAVDV_E_MEMORY. */
TAVDV_API tavdv_result tavdv_merge(const char* const* paths, size_t pass_count,
                                   const tavdv_merge_settings* settings,
                                   tavdv_merge_write_callback write, void* write_context,
                                   tavdv_progress_callback progress, void* progress_context,
                                   tavdv_merge_report** report);

/* A null report is ignored. */
TAVDV_API void tavdv_merge_report_free(tavdv_merge_report* report);

TAVDV_API tavdv_result tavdv_merge_get_summary(const tavdv_merge_report* report,
                                               tavdv_merge_summary* summary);

/* The counts of pass (0-based) or, for TAVDV_MERGE_MERGED, of the merged stream. */
TAVDV_API tavdv_result tavdv_merge_get_counts(const tavdv_merge_report* report, uint32_t pass,
                                              tavdv_merge_counts* counts);

/* Record index (below differing_frames) of the merged frames that are not pass 1's frame as it
 * was, in merged order. */
TAVDV_API tavdv_result tavdv_merge_get_frame(const tavdv_merge_report* report, size_t index,
                                             tavdv_merge_frame* frame);

#ifdef __cplusplus
}
#endif

#endif /* TAVDV_INTERFACE_TAVDV_MERGE_H_ */
