// A tiny built-in 5x7 bitmap font.
#include "bitmap_font.h"

#include <algorithm>

namespace tavdv {

namespace {

struct Glyph {
  char c;
  uint8_t rows[kGlyphHeight];  // the low 5 bits of each row, the top row first, bit 4 left
};

const Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
};

const Glyph* FindGlyph(char c) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.c == c) return &glyph;
  }
  return nullptr;
}

}  // namespace

int TextWidth(const std::string& text, int scale) {
  if (text.empty()) return 0;
  return static_cast<int>(text.size()) * GlyphAdvance(scale) - scale;
}

namespace {

// One dot of a glyph: a scale x scale square, clipped to the image.
void DrawDot(RgbImage* image, int x, int y, int scale, const uint8_t color[3]) {
  const int width = static_cast<int>(image->width);
  const int height = static_cast<int>(image->height);
  for (int py = std::max(y, 0); py < std::min(y + scale, height); ++py) {
    uint8_t* row = image->Row(static_cast<uint32_t>(py));
    for (int px = std::max(x, 0); px < std::min(x + scale, width); ++px) {
      uint8_t* p = row + static_cast<size_t>(px) * 3;
      p[0] = color[0];
      p[1] = color[1];
      p[2] = color[2];
    }
  }
}

void DrawGlyph(RgbImage* image, int left, int top, const Glyph& glyph, int scale,
               const uint8_t color[3]) {
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int col = 0; col < kGlyphWidth; ++col) {
      if ((glyph.rows[row] & (0x10 >> col)) == 0) continue;
      DrawDot(image, left + col * scale, top + row * scale, scale, color);
    }
  }
}

}  // namespace

void DrawText(RgbImage* image, int x, int y, const std::string& text, int scale,
              const uint8_t color[3]) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = FindGlyph(text[i]);
    if (glyph == nullptr) continue;
    DrawGlyph(image, x + static_cast<int>(i) * GlyphAdvance(scale), y, *glyph, scale, color);
  }
}

}  // namespace tavdv
