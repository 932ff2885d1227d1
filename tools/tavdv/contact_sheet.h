// The contact sheet of a scene list: one thumbnail per scene's first frame, with its
// timecode, frame number and length under it, as a PNG.
#ifndef TAVDV_TOOLS_TAVDV_CONTACT_SHEET_H_
#define TAVDV_TOOLS_TAVDV_CONTACT_SHEET_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <tavdv/tav_raw_dv_decode.h>

namespace tavdv {

struct SheetEntry {
  int64_t frame = 0;
  int64_t length = 0;
  std::string timecode;
};

struct SheetLayout {
  uint32_t columns = 4;
  uint32_t thumbWidth = 160;
  uint32_t thumbHeight = 120;  // 90 for 16:9 material
  uint32_t margin = 8;
  uint32_t TileHeight() const;
  uint32_t Width(size_t entries) const;
  uint32_t Height(size_t entries) const;
};

// The layout for a picture of the stream's aspect.
SheetLayout LayoutFor(const TAV_VIDEO_STREAM_INFO& video);

// Decodes each entry's frame, one row of thumbnails at a time, and writes the sheet to file.
// Thumbnails whose frame cannot be decoded are drawn dark red and counted in *failed. False
// (with *error) when the PNG cannot be written.
bool WriteContactSheet(std::FILE* file, CTavRawDvDecode* decoder,
                       const TAV_VIDEO_STREAM_INFO& video, const std::vector<SheetEntry>& entries,
                       int* failed, std::string* error);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_CONTACT_SHEET_H_
