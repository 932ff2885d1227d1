// DIF block ID checks of a DV frame.
#include "engine/dv_frame_check.h"

#include "engine/dv_dif.h"
#include "engine/dv_frame_header.h"
#include "engine/dv_vaux.h"
#include "interface/tav_raw_dv_decode.h"

namespace dvcheck {
namespace {

// The section type and block number a block at index i (0..149) of a sequence must carry.
void Expected(uint32_t i, uint8_t* section, uint8_t* number) {
  if (i == 0) {
    *section = dvdif::kHeader;
    *number = 0;
  } else if (i < 3) {
    *section = dvdif::kSubcode;
    *number = static_cast<uint8_t>(i - 1);
  } else if (i < 6) {
    *section = dvdif::kVaux;
    *number = static_cast<uint8_t>(i - 3);
  } else {
    const uint32_t k = i - 6;
    if (k % 16 == 0) {
      *section = dvdif::kAudio;
      *number = static_cast<uint8_t>(k / 16);
    } else {
      *section = dvdif::kVideo;
      *number = static_cast<uint8_t>((k / 16) * 15 + k % 16 - 1);
    }
  }
}

}  // namespace

LayoutReport ReadLayout(const uint8_t* frame, dvdif::System system) {
  LayoutReport report = {0, 0, 0, 0};
  const uint32_t sequences = dvdif::Sequences(system);
  const uint32_t perChannel = dvdif::Sequences(system.is625);
  // The channel bits are checked only where a frame has several channels: 25 Mb/s recorders
  // need not set them.
  const bool channels = dvdif::Channels(system) > 1;
  for (uint32_t s = 0; s < sequences; ++s) {
    for (uint32_t i = 0; i < dvdif::kBlocksPerSequence; ++i) {
      const uint8_t* block = dvdif::Block(frame, s, i);
      uint8_t section = 0;
      uint8_t number = 0;
      Expected(i, &section, &number);
      ++report.blocks;
      const bool idOk = dvdif::SectionOf(block) == section &&
                        dvdif::BlockNumberOf(block) == number &&
                        (!channels || dvdif::ChannelOf(block) == s / perChannel);
      if (!idOk) ++report.badBlocks;
      if (section != dvdif::kVideo) continue;
      const uint8_t sta = block[3] >> 4;
      if (!idOk || sta != 0) ++report.badVideo;
      if (idOk && dvdif::SequenceOf(block) == s % perChannel && (sta & 1) == 0) {
        ++report.readableVideo;
      }
    }
  }
  return report;
}

bool LooksLikeDv(const LayoutReport& report) {
  return report.blocks != 0 && report.badBlocks * 4 <= report.blocks;
}

dvdif::System SystemOf(const uint8_t* frame, size_t bytes) {
  const bool is625 = dvdif::HeaderSays625(frame);
  const bool readable625 = is625 && bytes >= dvdif::FrameSize(true);
  return dvdif::System{is625, dvvaux::SignalFamily(frame, readable625)};
}

bool Supported(dvdif::Family family) {
  return family == dvdif::Family::kDv25 || family == dvdif::Family::kDv50 ||
         family == dvdif::Family::kHd1080 || family == dvdif::Family::kHd720;
}

uint32_t CheckFrame(const uint8_t* frame, dvdif::System system, LayoutReport* report) {
  const LayoutReport layout = ReadLayout(frame, system);
  if (report != nullptr) *report = layout;
  const uint8_t* header = dvdif::Block(frame, 0, dvdif::HeaderBlockIndex());
  if (dvdif::SectionOf(header) != dvdif::kHeader || dvdif::BlockNumberOf(header) != 0 ||
      !LooksLikeDv(layout)) {
    return TAV_E_ENGINE_NOT_DV;
  }
  const dvdif::System named = SystemOf(frame, dvdif::FrameSize(system));
  if (named.is625 != system.is625) return TAV_E_ENGINE_SYSTEM_MISMATCH;
  if (!Supported(named.family)) return TAV_E_ENGINE_UNSUPPORTED;
  if (named.family != system.family) return TAV_E_ENGINE_SYSTEM_MISMATCH;
  return 0;
}

bool IsReadable(const LayoutReport& report) {
  const uint32_t videoBlocks =
      report.blocks / dvdif::kBlocksPerSequence * dvdif::kVideoBlocksPerSequence;
  return report.readableVideo != 0 && report.readableVideo * 16 >= videoBlocks;
}

uint32_t CheckFrameToDecode(const uint8_t* frame, dvdif::System system, LayoutReport* report) {
  const LayoutReport layout = ReadLayout(frame, system);
  if (report != nullptr) *report = layout;
  // Noise and blank tape first: their packs and headers, if any, mean nothing.
  if (!IsReadable(layout)) return TAV_E_ENGINE_NOT_DV;
  const dvheader::HeaderReading header = dvheader::ReadHeaders(frame, system.is625);
  if (header.found && header.is625 != system.is625) return TAV_E_ENGINE_SYSTEM_MISMATCH;
  const dvdif::Family family = dvvaux::SignalFamily(frame, system.is625);
  if (!Supported(family)) return TAV_E_ENGINE_UNSUPPORTED;
  if (family != system.family) return TAV_E_ENGINE_SYSTEM_MISMATCH;
  return 0;
}

}  // namespace dvcheck
