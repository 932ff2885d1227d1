// Frame metadata: pack votes over the subcode, VAUX and AAUX areas, block statuses and audio
// error codes.
#include "engine/dv_frame_metadata.h"

#include <cstddef>
#include <cstring>

#include "engine/dv_aaux.h"
#include "engine/dv_audio_tables.h"
#include "engine/dv_dif.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_vaux.h"
#include "platform/tav_dv_metadata.h"

namespace dvmeta {
namespace {

constexpr uint32_t kPackSize = 5;
constexpr uint32_t kVauxPacksPerBlock = 15;
constexpr uint32_t kSubcodeSyncBlocks = 6;
constexpr uint32_t kSyncBlockSize = 8;  // 2 ID bytes, 1 reserved byte, one pack
constexpr uint32_t kSyncBlockPackOffset = 3;

// The pack value most copies carry. A damaged copy is outvoted; on a tie the earliest wins.
// Copies beyond the few distinct values it keeps are counted only when they match one.
class PackVote {
 public:
  void Add(const uint8_t* pack) {
    for (uint32_t i = 0; i < distinct_; ++i) {
      if (std::memcmp(values_[i], pack, kPackSize) == 0) {
        ++counts_[i];
        return;
      }
    }
    if (distinct_ == kMaxDistinct) return;
    std::memcpy(values_[distinct_], pack, kPackSize);
    counts_[distinct_++] = 1;
  }
  // Null when no copy was seen.
  const uint8_t* Winner() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < distinct_; ++i) {
      if (counts_[i] > counts_[best]) best = i;
    }
    return distinct_ == 0 ? nullptr : values_[best];
  }

 private:
  static constexpr uint32_t kMaxDistinct = 8;
  uint8_t values_[kMaxDistinct][kPackSize];
  uint32_t counts_[kMaxDistinct] = {};
  uint32_t distinct_ = 0;
};

struct Votes {
  PackVote subcodeTimecode, subcodeDate, subcodeTime;
  PackVote vauxDate, vauxTime, vauxSource, vauxControl;
  PackVote audioControl;
  PackVote vauxCaption;
};

// Pack ID 0xFF: a pack slot with no information.
constexpr uint8_t kNoInfoPack = 0xFF;
// The VAUX closed caption pack: line-21 bytes of both fields.
constexpr uint8_t kClosedCaptionPack = 0x65;

bool Decimal(uint32_t digit) { return digit < 10; }

void CountPack(const uint8_t* pack, bool vaux, Votes* votes) {
  switch (pack[0]) {
    case kTimecodePack:
      if (!vaux) votes->subcodeTimecode.Add(pack);
      break;
    case kRecordingDatePack:
      (vaux ? votes->vauxDate : votes->subcodeDate).Add(pack);
      break;
    case kRecordingTimePack:
      (vaux ? votes->vauxTime : votes->subcodeTime).Add(pack);
      break;
    case dvvaux::kSourcePack:
      if (vaux) votes->vauxSource.Add(pack);
      break;
    case dvvaux::kSourceControlPack:
      if (vaux) votes->vauxControl.Add(pack);
      break;
    case kClosedCaptionPack:
      if (vaux) votes->vauxCaption.Add(pack);
      break;
    default:
      break;
  }
}

bool HasId(const uint8_t* block, uint8_t section, uint32_t number) {
  return dvdif::SectionOf(block) == section && dvdif::BlockNumberOf(block) == number;
}

// The blocks of one pack area of a sequence (the two subcode blocks, the three VAUX blocks):
// how many, where, and where their packs lie.
struct PackArea {
  uint8_t section;
  uint32_t blocks;
  uint32_t (*blockIndex)(uint32_t n);
  uint32_t packs;       // in each block
  uint32_t firstPack;   // bytes from the block's start
  uint32_t packStride;  // bytes from one pack to the next
  bool vaux;
};

const PackArea kSubcodeArea = {
    dvdif::kSubcode, 2,    &dvdif::SubcodeBlockIndex, kSubcodeSyncBlocks, 3 + kSyncBlockPackOffset,
    kSyncBlockSize,  false};
const PackArea kVauxArea = {dvdif::kVaux, 3,   &dvdif::VauxBlockIndex, kVauxPacksPerBlock, 3,
                            kPackSize,    true};

// The IDs of an area's blocks in sequence s, and every pack of the blocks that are what their
// place says.
void ReadPackArea(const uint8_t* frame, uint32_t s, const PackArea& area, Votes* votes,
                  dvcheck::LayoutReport* layout, uint8_t* anyPack) {
  for (uint32_t n = 0; n < area.blocks; ++n) {
    const uint8_t* block = dvdif::Block(frame, s, area.blockIndex(n));
    layout->badBlocks += !HasId(block, area.section, n);
    if (dvdif::SectionOf(block) != area.section) continue;
    for (uint32_t p = 0; p < area.packs; ++p) {
      const uint8_t* pack = block + area.firstPack + p * area.packStride;
      if (pack[0] != kNoInfoPack) *anyPack = 1;
      CountPack(pack, area.vaux, votes);
    }
  }
}

// The 15 video blocks that follow audio block g of a sequence.
void ReadVideoBlocks(const uint8_t* audio, uint32_t s, uint32_t g, dvcheck::LayoutReport* layout,
                     tavdv_frame_metadata* out, tavdv_frame_blocks* blocks) {
  for (uint32_t v = 0; v < 15; ++v) {
    const uint8_t* block = audio + (1 + v) * dvdif::kBlockSize;
    ++out->total_video_blocks;
    if (!HasId(block, dvdif::kVideo, g * 15 + v)) {
      ++layout->badBlocks;
      ++out->error_video_blocks;
      ++blocks->video_error_blocks[s];
      continue;
    }
    const uint8_t sta = block[3] >> 4;
    if (sta == 0) continue;
    // 0111 and 1111: an error the recorder could not conceal; the other codes name the
    // concealment it applied.
    if (sta == 0x7 || sta == 0xF) {
      ++out->error_video_blocks;
      ++blocks->video_error_blocks[s];
    } else {
      ++out->concealed_video_blocks;
      ++blocks->video_concealed_blocks[s];
    }
  }
}

// One pass over every block of the frame in the order of the sequence layout: the block IDs
// (as dvcheck::ReadLayout counts them), the packs of the subcode, VAUX and AAUX control areas,
// the status of the video blocks and which audio blocks are lost.
void ReadBlocks(const uint8_t* frame, bool is625, Votes* votes, dvcheck::LayoutReport* layout,
                bool* badAudioBlock, tavdv_frame_metadata* out, tavdv_frame_blocks* blocks) {
  const uint32_t sequences = dvdif::Sequences(is625);
  for (uint32_t s = 0; s < sequences; ++s) {
    const uint8_t* sequence = dvdif::Block(frame, s, 0);
    layout->blocks += dvdif::kBlocksPerSequence;
    layout->badBlocks += !HasId(sequence, dvdif::kHeader, 0);
    ReadPackArea(frame, s, kSubcodeArea, votes, layout, &blocks->has_subcode_pack);
    ReadPackArea(frame, s, kVauxArea, votes, layout, &blocks->has_vaux_pack);
    for (uint32_t g = 0; g < dvdif::kAudioBlocksPerSequence; ++g) {
      const uint8_t* audio = dvdif::Block(frame, s, dvdif::AudioBlockIndex(g));
      const bool audioOk = HasId(audio, dvdif::kAudio, g);
      layout->badBlocks += !audioOk;
      badAudioBlock[s * dvdif::kAudioBlocksPerSequence + g] = !audioOk;
      if (audioOk && audio[3] != kNoInfoPack) blocks->has_aaux_pack = 1;
      if (audioOk && audio[3] == dvaaux::kSourceControlPack) votes->audioControl.Add(audio + 3);
      ReadVideoBlocks(audio, s, g, layout, out, blocks);
    }
  }
}

// True when a byte pair of one audio block's data could be an error code.
bool BlockMayHoldErrorCode(const uint8_t* data, bool twelveBit) {
  // Both codes begin with a byte 0x80 on a sample's first byte; most blocks hold none.
  if (std::memchr(data, 0x80, dvdif::kAudioDataSize) == nullptr) return false;
  bool found = false;
  if (twelveBit) {
    for (uint32_t i = 0; i < dvdif::kAudioDataSize; i += 3) {
      found |= (data[i] == 0x80 && (data[i + 2] >> 4) == 0) ||
               (data[i + 1] == 0x80 && (data[i + 2] & 0xF) == 0);
    }
  } else {
    for (uint32_t i = 0; i < dvdif::kAudioDataSize; i += 2) {
      found |= data[i] == 0x80 && data[i + 1] == 0x00;
    }
  }
  return found;
}

// True when an audio data byte pair of the half's intact blocks could be an error code: the
// quick test that spares clean frames the walk through the shuffle.
bool MayHoldErrorCodes(const uint8_t* frame, bool is625, uint32_t half, bool twelveBit,
                       const bool* badAudioBlock) {
  const uint32_t perHalf = dvdif::Sequences(is625) / 2;
  for (uint32_t s = half * perHalf; s < (half + 1) * perHalf; ++s) {
    for (uint32_t g = 0; g < dvdif::kAudioBlocksPerSequence; ++g) {
      if (badAudioBlock[s * dvdif::kAudioBlocksPerSequence + g]) return true;
      const uint8_t* data =
          dvdif::Block(frame, s, dvdif::AudioBlockIndex(g)) + dvdif::kAudioDataOffset;
      if (BlockMayHoldErrorCode(data, twelveBit)) return true;
    }
  }
  return false;
}

// Error samples of one half whose source pack is usable: samples below the pack's count that
// carry the error code or lie in an audio block with a wrong ID.
uint32_t HalfErrorSamples(const uint8_t* frame, bool is625, uint32_t half,
                          const dvaaux::SourcePack& pack, const bool* badBlock) {
  const bool twelveBit = pack.quant == 1;
  const uint32_t count = dvaaux::PackSampleCount(pack, is625);
  const uint32_t* offsets = dvaudio::SampleOffsets(twelveBit, is625);
  const uint8_t* blocks = dvaudio::SampleBlocks(twelveBit, is625);
  const uint32_t halfOffset = half * dvdif::FrameSize(is625) / 2;
  const uint32_t halfBlock = half * dvdif::Sequences(is625) / 2 * dvdif::kAudioBlocksPerSequence;
  const uint32_t perSlot = twelveBit ? 2u : 1u;
  uint32_t errors = 0;
  for (uint32_t n = 0; n < count; ++n) {
    if (badBlock[blocks[n] + halfBlock]) {
      errors += perSlot;
      continue;
    }
    const uint8_t* p = frame + offsets[n] + halfOffset;
    if (twelveBit) {
      const uint32_t a = static_cast<uint32_t>(p[0]) << 4 | p[2] >> 4;
      const uint32_t b = static_cast<uint32_t>(p[1]) << 4 | (p[2] & 0xF);
      errors += (a == dvaudio::kError12) + (b == dvaudio::kError12);
    } else {
      errors += (static_cast<uint32_t>(p[0]) << 8 | p[1]) == dvaudio::kError16;
    }
  }
  return errors;
}

// Audio blocks of a half in error: lost ones, and, where the half carries audio, those
// holding an error-code sample.
void CountAudioBlockErrors(const uint8_t* frame, bool is625, uint32_t half, const bool* badBlock,
                           const dvaaux::SourcePack* pack, tavdv_frame_blocks* blocks) {
  const uint32_t perHalf = dvdif::Sequences(is625) / 2;
  for (uint32_t s = half * perHalf; s < (half + 1) * perHalf; ++s) {
    for (uint32_t g = 0; g < dvdif::kAudioBlocksPerSequence; ++g) {
      bool bad = badBlock[s * dvdif::kAudioBlocksPerSequence + g];
      if (!bad && pack != nullptr) {
        bad = BlockMayHoldErrorCode(
            dvdif::Block(frame, s, dvdif::AudioBlockIndex(g)) + dvdif::kAudioDataOffset,
            pack->quant == 1);
      }
      blocks->audio_error_blocks[s] += bad ? 1 : 0;
    }
  }
}

void ReadAudio(const uint8_t* frame, bool is625, const bool* badBlock, tavdv_frame_metadata* out,
               tavdv_frame_blocks* blocks) {
  for (uint32_t half = 0; half < 2; ++half) {
    dvaaux::SourcePack pack;
    const bool usable = dvaaux::ReadSourcePack(frame, is625, half, &pack);
    CountAudioBlockErrors(frame, is625, half, badBlock,
                          usable && pack.audioMode != dvaaux::kNoAudioMode ? &pack : nullptr,
                          blocks);
    if (!usable) continue;
    if (out->has_audio == 0) out->audio_bits = pack.quant == 1 ? 12 : 16;
    out->has_audio = 1;
    if (pack.audioMode == dvaaux::kNoAudioMode) continue;
    if (!MayHoldErrorCodes(frame, is625, half, pack.quant == 1, badBlock)) continue;
    const uint32_t pair = pack.quant == 1 ? half : 0u;
    out->audio_error_samples[pair] += HalfErrorSamples(frame, is625, half, pack, badBlock);
  }
}

// The date and the time from VAUX when plausible there, else from the subcode.
void ReadRecorded(const Votes& votes, tavdv_datetime* out) {
  const uint8_t* pack = votes.vauxDate.Winner();
  if (pack != nullptr && DecodeDate(pack, out)) {
    out->date_source = TAVDV_FROM_VAUX;
  } else if ((pack = votes.subcodeDate.Winner()) != nullptr && DecodeDate(pack, out)) {
    out->date_source = TAVDV_FROM_SUBCODE;
  }
  pack = votes.vauxTime.Winner();
  if (pack != nullptr && DecodeTime(pack, out)) {
    out->time_source = TAVDV_FROM_VAUX;
  } else if ((pack = votes.subcodeTime.Winner()) != nullptr && DecodeTime(pack, out)) {
    out->time_source = TAVDV_FROM_SUBCODE;
  }
}

}  // namespace

bool DecodeTimecode(const uint8_t* pack, bool is625, tavdv_timecode* out) {
  const uint32_t frames = ((pack[1] >> 4) & 0x3) * 10 + (pack[1] & 0xF);
  const uint32_t seconds = ((pack[2] >> 4) & 0x7) * 10 + (pack[2] & 0xF);
  const uint32_t minutes = ((pack[3] >> 4) & 0x7) * 10 + (pack[3] & 0xF);
  const uint32_t hours = ((pack[4] >> 4) & 0x3) * 10 + (pack[4] & 0xF);
  const bool dropFrame = !is625 && (pack[1] & 0x40) != 0;
  const bool digits = Decimal(pack[1] & 0xF) && Decimal(pack[2] & 0xF) && Decimal(pack[3] & 0xF) &&
                      Decimal(pack[4] & 0xF);
  if (!digits || frames >= (is625 ? 25u : 30u) || seconds >= 60 || minutes >= 60 || hours >= 24) {
    return false;
  }
  // Drop-frame counting skips labels 00 and 01 at the start of every minute but each tenth.
  if (dropFrame && seconds == 0 && frames < 2 && minutes % 10 != 0) return false;
  out->drop_frame = dropFrame ? 1 : 0;
  out->hours = static_cast<uint8_t>(hours);
  out->minutes = static_cast<uint8_t>(minutes);
  out->seconds = static_cast<uint8_t>(seconds);
  out->frames = static_cast<uint8_t>(frames);
  return true;
}

bool DecodeDate(const uint8_t* pack, tavdv_datetime* out) {
  const uint32_t dayUnits = pack[2] & 0xF;
  const uint32_t monthUnits = pack[3] & 0xF;
  const uint32_t yearTens = pack[4] >> 4;
  const uint32_t yearUnits = pack[4] & 0xF;
  if (!Decimal(dayUnits) || !Decimal(monthUnits) || !Decimal(yearTens) || !Decimal(yearUnits)) {
    return false;
  }
  const uint32_t day = ((pack[2] >> 4) & 0x3) * 10 + dayUnits;
  const uint32_t month = ((pack[3] >> 4) & 0x1) * 10 + monthUnits;
  const uint32_t year = yearTens * 10 + yearUnits;
  if (day < 1 || day > 31 || month < 1 || month > 12) return false;
  out->year = static_cast<uint16_t>(year >= 70 ? 1900 + year : 2000 + year);
  out->month = static_cast<uint8_t>(month);
  out->day = static_cast<uint8_t>(day);
  return true;
}

bool DecodeTime(const uint8_t* pack, tavdv_datetime* out) {
  if (!Decimal(pack[2] & 0xF) || !Decimal(pack[3] & 0xF) || !Decimal(pack[4] & 0xF)) {
    return false;
  }
  const uint32_t seconds = ((pack[2] >> 4) & 0x7) * 10 + (pack[2] & 0xF);
  const uint32_t minutes = ((pack[3] >> 4) & 0x7) * 10 + (pack[3] & 0xF);
  const uint32_t hours = ((pack[4] >> 4) & 0x3) * 10 + (pack[4] & 0xF);
  if (seconds >= 60 || minutes >= 60 || hours >= 24) return false;
  const uint32_t frames = ((pack[1] >> 4) & 0x3) * 10 + (pack[1] & 0xF);
  out->has_frames = (pack[1] & 0xF) < 10 && frames < 30 ? 1 : 0;
  out->frames = out->has_frames ? static_cast<uint8_t>(frames) : 0;
  out->hours = static_cast<uint8_t>(hours);
  out->minutes = static_cast<uint8_t>(minutes);
  out->seconds = static_cast<uint8_t>(seconds);
  return true;
}

uint32_t ReadFrame(const uint8_t* frame, bool is625, tavdv_frame_metadata* out,
                   tavdv_frame_blocks* blocks) {
  Votes votes;
  dvcheck::LayoutReport layout = {0, 0, 0, 0};
  bool badAudioBlock[dvdif::kSequences625 * dvdif::kAudioBlocksPerSequence] = {};
  ReadBlocks(frame, is625, &votes, &layout, badAudioBlock, out, blocks);
  const uint8_t* header = dvdif::Block(frame, 0, dvdif::HeaderBlockIndex());
  if (!HasId(header, dvdif::kHeader, 0) || !dvcheck::LooksLikeDv(layout)) {
    return TAVDV_METADATA_E_NOT_DV;
  }
  out->apt = frame[4] & 0x07;
  if (const uint8_t* pack = votes.subcodeTimecode.Winner()) {
    out->timecode.present = 1;
    out->timecode.plausible = DecodeTimecode(pack, is625, &out->timecode) ? 1 : 0;
  }
  ReadRecorded(votes, &out->recorded);
  if (const uint8_t* pack = votes.vauxSource.Winner()) {
    out->has_video_source = 1;
    out->stype = pack[3] & 0x1F;
  }
  if (const uint8_t* pack = votes.vauxControl.Winner()) {
    out->has_video_control = 1;
    out->aspect = (pack[2] & 0x07) == 0x02 ? TAVDV_FRAME_ASPECT_16_9 : TAVDV_FRAME_ASPECT_4_3;
    if ((pack[2] & 0x80) == 0) out->recording_start = 1;  // REC ST 0: a recording starts
  }
  if (const uint8_t* pack = votes.vauxCaption.Winner()) {
    blocks->has_closed_caption = 1;
    std::memcpy(blocks->closed_caption, pack + 1, 4);
  }
  if (const uint8_t* pack = votes.audioControl.Winner()) {
    blocks->has_audio_control = 1;
    if ((pack[2] & 0x80) == 0) out->recording_start = 1;
    if ((pack[2] & 0x40) == 0) out->recording_end = 1;  // REC END 0: a recording ends
  }
  ReadAudio(frame, is625, badAudioBlock, out, blocks);
  return 0;
}

}  // namespace dvmeta

namespace {

// A frame of several DIF channels given whole: the video blocks of its other DIF channels
// count with the first's (per sequence, the channels' sequences of one number together), and
// each channel pair's damaged samples count as pair c % 2's. The packs are the first channel's.
uint32_t ReadOtherChannels(const uint8_t* frame, size_t size, bool is625, tavdv_frame_metadata* out,
                           tavdv_frame_blocks* blocks) {
  const dvdif::System system = dvcheck::SystemOf(frame, size);
  if (dvdif::Channels(system) == 1 || system.is625 != is625 || size < dvdif::FrameSize(system)) {
    return 0;
  }
  for (uint32_t c = 1; c < dvdif::Channels(system); ++c) {
    tavdv_frame_metadata channel{};
    tavdv_frame_blocks channelBlocks{};
    channelBlocks.sequences = blocks->sequences;
    const uint8_t* at = frame + static_cast<size_t>(c) * dvdif::ChannelSize(system);
    const uint32_t code = dvmeta::ReadFrame(at, is625, &channel, &channelBlocks);
    if (code != 0) return code;
    out->total_video_blocks += channel.total_video_blocks;
    out->error_video_blocks += channel.error_video_blocks;
    out->concealed_video_blocks += channel.concealed_video_blocks;
    out->audio_error_samples[c % 2] += channel.audio_error_samples[0];
    for (uint32_t s = 0; s < blocks->sequences; ++s) {
      blocks->video_error_blocks[s] += channelBlocks.video_error_blocks[s];
      blocks->video_concealed_blocks[s] += channelBlocks.video_concealed_blocks[s];
      blocks->audio_error_blocks[s] += channelBlocks.audio_error_blocks[s];
    }
  }
  out->frame_bytes = dvdif::FrameSize(system);
  return 0;
}

}  // namespace

uint32_t ReadTavDvFrameMetadata(const uint8_t* frame, size_t size, tavdv_frame_metadata* out,
                                tavdv_frame_blocks* blocksOut) {
  std::memset(out, 0, sizeof *out);
  tavdv_frame_blocks unused;
  tavdv_frame_blocks* blocks = blocksOut != nullptr ? blocksOut : &unused;
  std::memset(blocks, 0, sizeof *blocks);
  if (size < dvdif::FrameSize(false)) return TAVDV_METADATA_E_SHORT_FRAME;
  const bool dsf = dvdif::HeaderSays625(frame);
  const bool is625 = dsf && size >= dvdif::FrameSize(true);
  const uint32_t bytes = dvdif::FrameSize(is625);
  out->system = is625 ? TAVDV_FRAME_625_50 : TAVDV_FRAME_525_60;
  out->frame_bytes = bytes;
  out->dsf = dsf ? 1 : 0;
  out->other_system =
      (size == dvdif::FrameSize(false) && dsf) || (size == dvdif::FrameSize(true) && !dsf);
  const uint8_t first = frame[0];
  const uint8_t* end = frame + bytes;
  const uint8_t* p = frame + 1;
  while (p != end && *p == first) ++p;
  if (p == end) {
    out->blank = 1;
    out->dsf = 0;
    out->other_system = 0;
    out->total_video_blocks = dvdif::Sequences(is625) * dvdif::kVideoBlocksPerSequence;
    out->error_video_blocks = out->total_video_blocks;
    blocks->sequences = dvdif::Sequences(is625);
    for (uint32_t s = 0; s < blocks->sequences; ++s) {
      blocks->video_error_blocks[s] = dvdif::kVideoBlocksPerSequence;
    }
    return TAVDV_METADATA_OK;
  }
  blocks->sequences = dvdif::Sequences(is625);
  uint32_t code = dvmeta::ReadFrame(frame, is625, out, blocks);
  if (code == 0) code = ReadOtherChannels(frame, size, is625, out, blocks);
  if (code != 0) {
    std::memset(blocks, 0, sizeof *blocks);
    blocks->sequences = dvdif::Sequences(is625);
    const uint32_t total = out->total_video_blocks;
    std::memset(out, 0, sizeof *out);
    out->system = is625 ? TAVDV_FRAME_625_50 : TAVDV_FRAME_525_60;
    out->frame_bytes = bytes;
    out->total_video_blocks = total;
  }
  return code;
}
