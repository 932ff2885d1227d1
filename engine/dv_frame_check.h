// Is this a DV frame, and of which system: the DIF block IDs (section types, block numbers and,
// in frames of several DIF channels, the channel) against the fixed layout of a sequence, the
// DSF bit of the header, and the signal type of the VAUX source pack.
#ifndef TAVDV_ENGINE_DV_FRAME_CHECK_H_
#define TAVDV_ENGINE_DV_FRAME_CHECK_H_

#include <cstddef>
#include <cstdint>

#include "engine/dv_dif.h"

namespace dvcheck {

// What the DIF block IDs of one frame look like when read with the layout of one system.
struct LayoutReport {
  uint32_t blocks;         // DIF blocks examined (150 per sequence)
  uint32_t badBlocks;      // blocks whose section type or block number is not the expected one
  uint32_t badVideo;       // video blocks among them, plus video blocks whose status nibble
                           // (STA) flags an error or a concealment by the recorder
  uint32_t readableVideo;  // video blocks in their place (section, sequence and block number)
                           // whose STA reports no uncorrected error
};

// Reads the IDs of every block of the Sequences(system) sequences. Reads nothing past
// FrameSize(system) bytes.
LayoutReport ReadLayout(const uint8_t* frame, dvdif::System system);
inline LayoutReport ReadLayout(const uint8_t* frame, bool is625) {
  return ReadLayout(frame, dvdif::Dv25(is625));
}

// A frame counts as DV when its first block is a DIF header (section type 0, block number 0)
// and at most a quarter of its blocks have a wrong ID: damaged tape and missing sequences are
// allowed, other data is not.
bool LooksLikeDv(const LayoutReport& report);

// The system a frame names: the header's DSF bit and the family of its first DIF channel's
// VAUX source pack (25 Mb/s when it has none). Reads the first channel only, and no more of
// it than the frame's bytes hold (a header that says 625/50 on 120000 bytes is read as far as
// they go).
dvdif::System SystemOf(const uint8_t* frame, size_t bytes);

// Checks a frame of the system (FrameSize(system) bytes readable):
//   TAV_E_ENGINE_NOT_DV           the block IDs are not those of a DV frame (LooksLikeDv);
//   TAV_E_ENGINE_SYSTEM_MISMATCH  the header's DSF bit or source pack names another system;
//   TAV_E_ENGINE_UNSUPPORTED      a family the engine does not decode (none now: kept for
//                                 a signal type not yet known);
//   0 otherwise. *report (may be null) receives the layout report.
uint32_t CheckFrame(const uint8_t* frame, dvdif::System system, LayoutReport* report);
inline uint32_t CheckFrame(const uint8_t* frame, bool is625, LayoutReport* report) {
  return CheckFrame(frame, dvdif::Dv25(is625), report);
}

// Whether the engine decodes frames of the family.
bool Supported(dvdif::Family family);

// Checks a frame to be decoded as one of the system (FrameSize(system) bytes readable),
// which the caller knows from the file: the system and sampling come from whichever header
// blocks are intact, so a frame with damaged headers still decodes from its video blocks.
//   TAV_E_ENGINE_NOT_DV           fewer than one video block in 16 can be read (IsReadable);
//   TAV_E_ENGINE_SYSTEM_MISMATCH  the intact header blocks name the other system;
//   TAV_E_ENGINE_UNSUPPORTED      the VAUX source pack names a family not decoded;
//   0 otherwise. *report (may be null) receives the layout report.
uint32_t CheckFrameToDecode(const uint8_t* frame, dvdif::System system, LayoutReport* report);
inline uint32_t CheckFrameToDecode(const uint8_t* frame, bool is625, LayoutReport* report) {
  return CheckFrameToDecode(frame, dvdif::Dv25(is625), report);
}

// Enough of the frame's video can be read to be worth decoding: noise, blank tape and
// zeroed frames are not (a random block passes the ID checks about once in 30000).
bool IsReadable(const LayoutReport& report);

}  // namespace dvcheck

#endif  // TAVDV_ENGINE_DV_FRAME_CHECK_H_
