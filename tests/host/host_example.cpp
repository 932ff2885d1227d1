// A host as a third party writes it: only the public header, linked with libtavrawdv.so.
// It opens the DV file given, reads the stream information and one frame, releases the
// decoder, then checks that a missing path is refused with TAV_E_OPEN and a null decoder.
#include <cstdio>
#include <string>
#include <vector>

#include <tavdv/tav_raw_dv_decode.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string narrow = argv[1];
  const std::wstring path(narrow.begin(), narrow.end());
  TAV_OPEN_MODE mode = {};
  CTavRawDvDecode* decoder = nullptr;
  uint32_t rc = TavCreateRawDvDecode(&decoder, path.c_str(), mode, TAV_FRAMERATE_NATIVE,
                                     TAV_REPEAT_PATTERN_NONE);
  if (rc != TAV_OK || decoder == nullptr) {
    std::printf("create failed: 0x%x\n", rc);
    return 1;
  }
  TAV_STREAM_INFO* info = nullptr;
  rc = decoder->GetStreamInfo(&info);
  std::printf("GetStreamInfo: 0x%x\n", rc);
  if (rc == TAV_OK) {
    const TAV_VIDEO_STREAM_INFO* video = info->videoStreams[0];
    std::printf("%ux%u, %lld frames, %u ms\n", video->imageWidth, video->imageHeight,
                static_cast<long long>(video->frameCount), info->durationMs);
    std::vector<uint8_t> picture(video->imageWidth * video->imageHeight * 4);
    uint32_t size = static_cast<uint32_t>(picture.size());
    uint32_t format = TAV_PIXEL_BGRA32;
    uint32_t flags = 0;
    std::printf("GetVideoFrame: 0x%x\n",
                decoder->GetVideoFrame(0, picture.data(), &size, &format, &flags));
    decoder->ReleaseStreamInfo(info);
  }
  decoder->Release();

  CTavRawDvDecode* missing = reinterpret_cast<CTavRawDvDecode*>(&mode);
  rc = TavCreateRawDvDecode(&missing, L"/nonexistent/tape.dv", mode, TAV_FRAMERATE_NATIVE,
                            TAV_REPEAT_PATTERN_NONE);
  if (rc != TAV_E_OPEN || missing != nullptr) {
    std::printf("missing path: 0x%x, decoder %p\n", rc, static_cast<void*>(missing));
    return 1;
  }
  std::printf("missing path refused: 0x%x\n", rc);
  return 0;
}
