// An outside host, built against an installed prefix only (its headers and its library): it
// checks the installed version, then opens a DV file and takes from it what a host takes.
//   install_host FILE FRAMES VERSION
// FRAMES: the frames the file holds; VERSION: what the package manager reported (pkg-config
// --modversion, or the CMake package's version). Exit 0 when all holds; 1 with a line saying
// what did not.
#include <tavdv/tav_raw_dv_decode.h>
#include <tavdv/tav_raw_dv_helpers.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const char* what, unsigned code) {
  std::printf("install_host: %s (0x%x)\n", what, code);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("usage: install_host FILE FRAMES VERSION\n");
    return 2;
  }
  const std::string narrow = argv[1];
  const long long frames = std::atoll(argv[2]);
  if (std::strcmp(argv[3], TAVDV_VERSION_STRING) != 0) {
    std::printf("install_host: the header says %s, the package %s\n", TAVDV_VERSION_STRING,
                argv[3]);
    return 1;
  }

  const std::wstring path(narrow.begin(), narrow.end());
  CTavRawDvDecode* created = nullptr;
  TAV_OPEN_MODE mode = {};
  uint32_t rc = TavCreateRawDvDecode(&created, path.c_str(), mode, TAV_FRAMERATE_NATIVE,
                                     TAV_REPEAT_PATTERN_NONE);
  if (rc != TAV_OK) return Fail("cannot create a decoder", rc);
  const tav::DecoderPtr decoder(created);

  TAV_STREAM_INFO* record = nullptr;
  rc = decoder->GetStreamInfo(&record);
  if (rc != TAV_OK) return Fail("GetStreamInfo", rc);
  const tav::StreamInfoPtr info(record, tav::StreamInfoDeleter{decoder.get()});
  const TAV_VIDEO_STREAM_INFO& video = *info->videoStreams[0];
  if (video.frameCount != frames) {
    return Fail("frame count", static_cast<unsigned>(video.frameCount));
  }
  if (info->audioStreams.size() != 1) return Fail("audio streams", 0);

  std::vector<uint8_t> picture(tav::PictureSize(TAV_PIXEL_RGB24, video));
  uint32_t size = static_cast<uint32_t>(picture.size());
  uint32_t format = TAV_PIXEL_RGB24;
  uint32_t flags = 0;
  rc = decoder->GetVideoFrame(frames - 1, picture.data(), &size, &format, &flags);
  if (rc != TAV_OK) return Fail("GetVideoFrame", rc);

  std::vector<uint8_t> raw(tav::FrameSize(video));
  rc = decoder->ReadRawFrame(0, raw.data());
  if (rc != TAV_OK) return Fail("ReadRawFrame", rc);

  std::vector<uint8_t> audio(tav::FrameAudioBytes(2));
  uint32_t bytes = static_cast<uint32_t>(audio.size());
  rc = decoder->GetAudio(0, 0, audio.data(), &bytes, 2, 0, false);
  if (rc != TAV_OK || bytes == 0) return Fail("GetAudio", rc);

  std::printf(
      "install_host: tavdv %s: %ux%u, %lld frames, %u ms, frame %lld in RGB24 (%u bytes),"
      " %u bytes of frame 0's audio\n",
      TAVDV_VERSION_STRING, video.imageWidth, video.imageHeight, frames, info->durationMs,
      frames - 1, size, bytes);
  return 0;
}
