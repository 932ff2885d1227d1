// PNG output through libpng.
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace tavdv {

namespace {

struct PngErrorState {
  char message[256];
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part, kept free of objects with destructors because libpng leaves it with
// longjmp on errors.
bool WriteRows(std::FILE* file, uint32_t width, uint32_t height, const PngRowSource* rows,
               const PngOptions* options, PngErrorState* state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(state->message, sizeof state->message, "libpng cannot start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(state->message, sizeof state->message, "libpng cannot start");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, options->zlibLevel);
  if (!options->filterRows) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (options->pixelsPerUnitX != 0 && options->pixelsPerUnitY != 0) {
    png_set_pHYs(png, info, options->pixelsPerUnitX, options->pixelsPerUnitY,
                 PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = (*rows)(y);
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePngRgb(std::FILE* file, uint32_t width, uint32_t height, const PngRowSource& rows,
                 std::string* error, const PngOptions& options) {
  if (width == 0 || height == 0) {
    *error = "empty picture";
    return false;
  }
  PngErrorState state;
  state.message[0] = 0;
  bool ok = WriteRows(file, width, height, &rows, &options, &state);
  if (std::fflush(file) != 0 && ok) {
    std::snprintf(state.message, sizeof state.message, "%s", std::strerror(errno));
    ok = false;
  }
  if (!ok) *error = state.message;
  return ok;
}

}  // namespace tavdv
