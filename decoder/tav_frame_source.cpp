// What the decoder's frame index found, and frames read whole at their own size.
#include "interface/tav_frame_source.h"

#include <new>
#include <vector>

#include "decoder/tav_raw_dv_decode_impl.h"

namespace {

// The decoder behind the interface, once probed; null otherwise.
CTavRawDvDecodeImpl* Probed(CTavRawDvDecode* decoder) {
  auto* impl = static_cast<CTavRawDvDecodeImpl*>(decoder);
  if (impl == nullptr || impl->frameSize == 0 || impl->frameIndex == nullptr) return nullptr;
  return impl;
}

}  // namespace

TAV_RAWDV_API uint32_t TavGetSourceInfo(CTavRawDvDecode* decoder, TAV_SOURCE_INFO* info) {
  CTavRawDvDecodeImpl* d = Probed(decoder);
  if (d == nullptr || info == nullptr) return TAV_E_INVALID_ARGUMENT;
  const CTavFrameIndex& index = *d->frameIndex;
  *info = TAV_SOURCE_INFO{};
  info->container = static_cast<uint32_t>(index.container);
  info->frameIndex = static_cast<uint32_t>(index.kind);
  info->aviType = index.aviType;
  info->containerAudioTracks = index.pcmStreams;
  info->frameCount = index.FrameCount(d->frameSize);
  if (index.container == TavContainerKind::kRawDv) {
    info->skippedBytes = index.gridStart;
    info->trailingBytes = index.IsGrid() ? index.fileSize - index.gridStart -
                                               info->frameCount * static_cast<int64_t>(d->frameSize)
                                         : index.trailingBytes;
    if (info->trailingBytes < 0) info->trailingBytes = 0;
  }
  info->dvBytes =
      index.IsGrid() ? info->frameCount * static_cast<int64_t>(d->frameSize) : index.dvBytes;
  info->pcmChannels = index.pcm.channels;
  info->pcmSampleRate = index.pcm.sampleRate;
  info->pcmBits = index.pcm.bits;
  const int64_t blockBytes = static_cast<int64_t>(index.pcm.channels) * ((index.pcm.bits + 7) / 8);
  info->pcmSamples = index.pcm.bytes < 0 ? -1 : blockBytes > 0 ? index.pcm.bytes / blockBytes : 0;
  info->strayHeaderFrames = index.strayHeaderFrames;
  info->firstStrayHeaderFrame = index.firstStrayHeaderFrame;
  try {
    const size_t segments = index.Segments(d->frameSize).size();
    info->segmentCount = static_cast<uint32_t>(segments < 0xFFFFFFFFu ? segments : 0xFFFFFFFFu);
  } catch (const std::bad_alloc&) {
    return TAV_E_MEMORY;
  }
  return TAV_OK;
}

TAV_RAWDV_API uint32_t TavGetSourceSegment(CTavRawDvDecode* decoder, uint32_t index,
                                           TAV_SOURCE_SEGMENT* segment) {
  CTavRawDvDecodeImpl* d = Probed(decoder);
  if (d == nullptr || segment == nullptr) return TAV_E_INVALID_ARGUMENT;
  std::vector<TavFrameSegment> segments;
  try {
    segments = d->frameIndex->Segments(d->frameSize);
  } catch (const std::bad_alloc&) {
    return TAV_E_MEMORY;
  }
  if (index >= segments.size()) return TAV_E_INVALID_ARGUMENT;
  const TavFrameSegment& s = segments[index];
  segment->firstFrame = s.firstFrame;
  segment->frameCount = s.count;
  segment->frameSize = s.size;
  segment->is625 = TavFrameSizeIs625(s.size) ? 1u : 0u;
  return TAV_OK;
}

TAV_RAWDV_API uint32_t TavReadSourceFrame(CTavRawDvDecode* decoder, int64_t frame, uint8_t* buffer,
                                          uint32_t capacity, uint32_t* frameBytes) {
  CTavRawDvDecodeImpl* d = Probed(decoder);
  if (d == nullptr || frameBytes == nullptr) return TAV_E_INVALID_ARGUMENT;
  *frameBytes = 0;
  TavFrameSpan span;
  if (frame >= d->frameIndex->FrameCount(d->frameSize) || !d->LocateFrame(frame, &span)) {
    return TAV_E_READ;
  }
  *frameBytes = span.size;
  if (buffer == nullptr || capacity < span.size) return TAV_E_BUFFER_TOO_SMALL;
  uint32_t bytesRead = 0;
  if (d->file == nullptr || d->file->Read(buffer, span.size, &bytesRead, nullptr,
                                          kTavFileOriginBegin, span.offset) != 0) {
    return TAV_E_READ;
  }
  return TAV_OK;
}
