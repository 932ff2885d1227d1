// A tiny built-in 5x7 bitmap font for the labels of the contact sheet: digits, the timecode
// separators and a few signs.
#ifndef TAVDV_TOOLS_TAVDV_BITMAP_FONT_H_
#define TAVDV_TOOLS_TAVDV_BITMAP_FONT_H_

#include <cstdint>
#include <string>

#include "picture.h"

namespace tavdv {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Pixels from one character's left edge to the next's at the given scale.
inline int GlyphAdvance(int scale) { return (kGlyphWidth + 1) * scale; }
int TextWidth(const std::string& text, int scale);

// Draws text with its top-left corner at (x, y), each font pixel a scale x scale square.
// Characters the font lacks are drawn as blanks; pixels outside the picture are skipped.
void DrawText(RgbImage* image, int x, int y, const std::string& text, int scale,
              const uint8_t color[3]);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_BITMAP_FONT_H_
