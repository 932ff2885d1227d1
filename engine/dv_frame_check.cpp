// DIF block ID checks of a 25 Mb/s DV frame.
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

LayoutReport ReadLayout(const uint8_t* frame, bool is625) {
  LayoutReport report = {0, 0, 0, 0};
  const uint32_t sequences = dvdif::Sequences(is625);
  for (uint32_t s = 0; s < sequences; ++s) {
    for (uint32_t i = 0; i < dvdif::kBlocksPerSequence; ++i) {
      const uint8_t* block = dvdif::Block(frame, s, i);
      uint8_t section = 0;
      uint8_t number = 0;
      Expected(i, &section, &number);
      ++report.blocks;
      const bool idOk = dvdif::SectionOf(block) == section && dvdif::BlockNumberOf(block) == number;
      if (!idOk) ++report.badBlocks;
      if (section != dvdif::kVideo) continue;
      const uint8_t sta = block[3] >> 4;
      if (!idOk || sta != 0) ++report.badVideo;
      if (idOk && dvdif::SequenceOf(block) == s && (sta & 1) == 0) ++report.readableVideo;
    }
  }
  return report;
}

bool LooksLikeDv(const LayoutReport& report) {
  return report.blocks != 0 && report.badBlocks * 4 <= report.blocks;
}

uint32_t CheckFrame(const uint8_t* frame, bool is625, LayoutReport* report) {
  const LayoutReport layout = ReadLayout(frame, is625);
  if (report != nullptr) *report = layout;
  const uint8_t* header = dvdif::Block(frame, 0, dvdif::HeaderBlockIndex());
  if (dvdif::SectionOf(header) != dvdif::kHeader || dvdif::BlockNumberOf(header) != 0 ||
      !LooksLikeDv(layout)) {
    return TAV_E_ENGINE_NOT_DV;
  }
  if (dvdif::HeaderSays625(frame) != is625) return TAV_E_ENGINE_SYSTEM_MISMATCH;
  if (!dvvaux::Is25Mbps(frame, is625)) return TAV_E_ENGINE_UNSUPPORTED;
  return 0;
}

bool IsReadable(const LayoutReport& report) {
  const uint32_t videoBlocks =
      report.blocks / dvdif::kBlocksPerSequence * dvdif::kVideoBlocksPerSequence;
  return report.readableVideo != 0 && report.readableVideo * 16 >= videoBlocks;
}

uint32_t CheckFrameToDecode(const uint8_t* frame, bool is625, LayoutReport* report) {
  const LayoutReport layout = ReadLayout(frame, is625);
  if (report != nullptr) *report = layout;
  // Noise and blank tape first: their packs and headers, if any, mean nothing.
  if (!IsReadable(layout)) return TAV_E_ENGINE_NOT_DV;
  const dvheader::HeaderReading header = dvheader::ReadHeaders(frame, is625);
  if (header.found && header.is625 != is625) return TAV_E_ENGINE_SYSTEM_MISMATCH;
  if (!dvvaux::Is25Mbps(frame, is625)) return TAV_E_ENGINE_UNSUPPORTED;
  return 0;
}

}  // namespace dvcheck
