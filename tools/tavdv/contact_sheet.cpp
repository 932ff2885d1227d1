// The contact sheet of a scene list.
#include "contact_sheet.h"

#include <algorithm>

#include "bitmap_font.h"
#include "picture.h"
#include "png_writer.h"

namespace tavdv {

namespace {

constexpr int kTimecodeScale = 2;
constexpr int kDetailScale = 1;
constexpr uint32_t kLabelGap = 4;
const uint8_t kBackground[3] = {32, 32, 32};
const uint8_t kTimecodeColor[3] = {255, 255, 255};
const uint8_t kDetailColor[3] = {170, 170, 170};
const uint8_t kFailedThumb[3] = {96, 0, 0};

void Fill(RgbImage* image, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, const uint8_t c[3]) {
  for (uint32_t y = y0; y < std::min(image->height, y0 + h); ++y) {
    uint8_t* p = image->Row(y) + static_cast<size_t>(x0) * 3;
    for (uint32_t x = x0; x < std::min(image->width, x0 + w); ++x, p += 3) {
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
  }
}

void Blit(const RgbImage& from, RgbImage* to, uint32_t x0, uint32_t y0) {
  for (uint32_t y = 0; y < from.height && y0 + y < to->height; ++y) {
    const uint32_t w = std::min(from.width, to->width - x0);
    std::copy(from.Row(y), from.Row(y) + static_cast<size_t>(w) * 3,
              to->Row(y0 + y) + static_cast<size_t>(x0) * 3);
  }
}

// Renders one row of tiles (the tiles and the margin below them).
class SheetRenderer {
 public:
  SheetRenderer(CTavRawDvDecode* decoder, const TAV_VIDEO_STREAM_INFO& video,
                const std::vector<SheetEntry>& entries, const SheetLayout& layout)
      : decoder_(decoder), video_(video), entries_(entries), layout_(layout) {
    blank_.width = layout.Width(entries.size());
    blank_.height = 1;
    blank_.rgb.resize(static_cast<size_t>(blank_.width) * 3);
    Fill(&blank_, 0, 0, blank_.width, 1, kBackground);
  }

  const uint8_t* Row(uint32_t y) {
    if (y < layout_.margin) return blank_.Row(0);
    const uint32_t bandHeight = layout_.TileHeight() + layout_.margin;
    const uint32_t band = (y - layout_.margin) / bandHeight;
    if (!haveBand_ || band != bandIndex_) Render(band, bandHeight);
    return band_.Row((y - layout_.margin) % bandHeight);
  }
  int Failed() const { return failed_; }

 private:
  void Render(uint32_t band, uint32_t bandHeight) {
    band_.width = blank_.width;
    band_.height = bandHeight;
    band_.rgb.assign(static_cast<size_t>(band_.width) * bandHeight * 3, 0);
    Fill(&band_, 0, 0, band_.width, bandHeight, kBackground);
    for (uint32_t c = 0; c < layout_.columns; ++c) {
      const size_t index = static_cast<size_t>(band) * layout_.columns + c;
      if (index >= entries_.size()) break;
      const SheetEntry& entry = entries_[index];
      const uint32_t x = layout_.margin + c * (layout_.thumbWidth + layout_.margin);
      RgbImage frame;
      const uint32_t rc = DecodeToRgb(decoder_, entry.frame, TAV_PIXEL_RGB24, video_.imageWidth,
                                      video_.imageHeight, &frame, nullptr);
      if (rc == TAV_OK) {
        Blit(ScaleRgb(frame, layout_.thumbWidth, layout_.thumbHeight), &band_, x, 0);
      } else {
        Fill(&band_, x, 0, layout_.thumbWidth, layout_.thumbHeight, kFailedThumb);
        ++failed_;
      }
      const int textY = static_cast<int>(layout_.thumbHeight + kLabelGap);
      DrawText(&band_, static_cast<int>(x), textY, entry.timecode, kTimecodeScale, kTimecodeColor);
      const std::string detail =
          "#" + std::to_string(entry.frame) + "  +" + std::to_string(entry.length) + "f";
      DrawText(&band_, static_cast<int>(x),
               textY + kGlyphHeight * kTimecodeScale + static_cast<int>(kLabelGap), detail,
               kDetailScale, kDetailColor);
    }
    bandIndex_ = band;
    haveBand_ = true;
  }

  CTavRawDvDecode* decoder_;
  const TAV_VIDEO_STREAM_INFO& video_;
  const std::vector<SheetEntry>& entries_;
  SheetLayout layout_;
  RgbImage blank_;
  RgbImage band_;
  uint32_t bandIndex_ = 0;
  bool haveBand_ = false;
  int failed_ = 0;
};

}  // namespace

uint32_t SheetLayout::TileHeight() const {
  return thumbHeight + kLabelGap + kGlyphHeight * kTimecodeScale + kLabelGap +
         kGlyphHeight * kDetailScale;
}

uint32_t SheetLayout::Width(size_t entries) const {
  const uint32_t cols =
      static_cast<uint32_t>(std::max<size_t>(1, std::min<size_t>(columns, entries)));
  return margin + cols * (thumbWidth + margin);
}

uint32_t SheetLayout::Height(size_t entries) const {
  const size_t rows = std::max<size_t>(1, (entries + columns - 1) / columns);
  return margin + static_cast<uint32_t>(rows) * (TileHeight() + margin);
}

SheetLayout LayoutFor(const TAV_VIDEO_STREAM_INFO& video) {
  SheetLayout layout;
  if (video.videoAttr1 == TAV_VIDEO_ASPECT_16_9) layout.thumbHeight = 90;
  return layout;
}

bool WriteContactSheet(std::FILE* file, CTavRawDvDecode* decoder,
                       const TAV_VIDEO_STREAM_INFO& video, const std::vector<SheetEntry>& entries,
                       int* failed, std::string* error) {
  const SheetLayout layout = LayoutFor(video);
  SheetRenderer renderer(decoder, video, entries, layout);
  const bool ok = WritePngRgb(
      file, layout.Width(entries.size()), layout.Height(entries.size()),
      [&renderer](uint32_t y) { return renderer.Row(y); }, error);
  *failed = renderer.Failed();
  return ok;
}

}  // namespace tavdv
