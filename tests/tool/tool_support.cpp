// What the tests of the tavdv host need.
#include "tool_support.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>

#include "interface/tav_raw_dv_host.h"
#include "tests/support/test_paths.h"

extern char** environ;

namespace tooltest {

namespace {

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args, int timeoutSeconds,
                   const std::string& stdinPath) {
  static int serial = 0;
  const std::string base =
      testpaths::Scratch("tool_run_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
  const std::string outPath = base + ".out";
  const std::string errPath = base + ".err";
  std::vector<std::string> argvStrings;
  argvStrings.push_back(TAVDV_TOOL_PATH);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argvStrings) argv.push_back(&s[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  ToolResult result;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.err = std::string("cannot start the tool: ") + std::strerror(spawned);
    return result;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

ToolResult RunToolIntoPipe(const std::vector<std::string>& args) {
  const std::string errPath =
      testpaths::Scratch("tool_pipe_" + std::to_string(::getpid()) + ".err");
  std::vector<std::string> argvStrings;
  argvStrings.push_back(TAVDV_TOOL_PATH);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argvStrings) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  ToolResult result;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    result.err = "cannot make a pipe";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    result.err = std::string("cannot start the tool: ") + std::strerror(spawned);
    return result;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeEnds[0]);
  int status = 0;
  struct rusage usage = {};
  ::wait4(pid, &status, 0, &usage);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.maxRssKb = usage.ru_maxrss;
  result.err = ReadText(errPath);
  std::remove(errPath.c_str());
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<int64_t> JsonIntegers(const std::string& json, const std::string& key) {
  std::vector<int64_t> values;
  const std::string marker = "\"" + key + "\": ";
  for (size_t at = json.find(marker); at != std::string::npos; at = json.find(marker, at + 1)) {
    size_t p = at + marker.size();
    const size_t begin = p;
    if (p < json.size() && json[p] == '-') ++p;
    while (p < json.size() && json[p] >= '0' && json[p] <= '9') ++p;
    if (p > begin && json[p - 1] != '-')
      values.push_back(std::stoll(json.substr(begin, p - begin)));
  }
  return values;
}

namespace {

// libpng leaves through longjmp; this part holds no objects with destructors.
bool DecodePng(std::FILE* file, Png* out, std::vector<uint8_t>* pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->colorType = png_get_color_type(png, info);
  out->bitDepth = png_get_bit_depth(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  pixels->resize(rowBytes * out->height);
  for (uint32_t y = 0; y < out->height; ++y)
    png_read_row(png, pixels->data() + y * rowBytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Png ReadPng(const std::string& path) {
  Png png;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    png.problem = "cannot open " + path;
    return png;
  }
  std::vector<uint8_t> pixels;
  png.ok = DecodePng(file, &png, &pixels);
  std::fclose(file);
  if (!png.ok) png.problem = "libpng cannot decode " + path;
  png.pixels = std::move(pixels);
  return png;
}

Wav ReadWav(const std::string& path) {
  Wav wav;
  const std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  wav.fileSize = bytes.size();
  if (bytes.size() < 44) {
    wav.problem = "shorter than a WAV header";
    return wav;
  }
  const uint8_t* h = bytes.data();
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 ||
      Le32(h + 16) != 16 || std::memcmp(h + 36, "data", 4) != 0) {
    wav.problem = "not a canonical PCM WAV header";
    return wav;
  }
  wav.riffSize = Le32(h + 4);
  wav.format = Le16(h + 20);
  wav.channels = Le16(h + 22);
  wav.sampleRate = Le32(h + 24);
  wav.byteRate = Le32(h + 28);
  wav.blockAlign = Le16(h + 32);
  wav.bitsPerSample = Le16(h + 34);
  wav.dataSize = Le32(h + 40);
  wav.data.assign(bytes.begin() + 44, bytes.end());
  wav.ok = true;
  return wav;
}

LibraryDecoder::LibraryDecoder(const std::string& path, uint32_t pulldownPattern) {
  TAV_OPEN_MODE mode = {};
  const std::wstring wide = testpaths::Wide(path);
  if (TavCreateRawDvDecode(&decoder_, wide.c_str(), mode,
                           pulldownPattern ? TAV_FRAMERATE_REMOVE_PULLDOWN : TAV_FRAMERATE_NATIVE,
                           static_cast<TAV_REPEAT_PATTERN_24P>(pulldownPattern)) != TAV_OK) {
    decoder_ = nullptr;
    return;
  }
  if (decoder_->GetStreamInfo(&info_) != TAV_OK) info_ = nullptr;
}

LibraryDecoder::~LibraryDecoder() {
  if (decoder_ == nullptr) return;
  if (info_ != nullptr) decoder_->ReleaseStreamInfo(info_);
  decoder_->Release();
}

std::vector<uint8_t> LibraryDecoder::Frame(int64_t n, uint32_t format, uint32_t bytesPerPixel) {
  std::vector<uint8_t> picture(static_cast<size_t>(Video().imageWidth) * Video().imageHeight *
                               bytesPerPixel);
  uint32_t size = static_cast<uint32_t>(picture.size());
  uint32_t asked = format;
  uint32_t flags = 0;
  if (decoder_->GetVideoFrame(n, picture.data(), &size, &asked, &flags) != TAV_OK) return {};
  return picture;
}

std::vector<uint8_t> LibraryDecoder::Audio(int64_t start, uint32_t count, uint32_t channels,
                                           uint32_t stream, uint32_t* rc) {
  std::vector<uint8_t> samples(static_cast<size_t>(count) * channels * 2);
  uint32_t bytes = static_cast<uint32_t>(samples.size());
  *rc = decoder_->GetAudio(start, count, samples.data(), &bytes, channels, stream, true);
  samples.resize(std::min<size_t>(bytes, samples.size()));
  return samples;
}

std::vector<int64_t> LibraryDecoder::Scenes(int64_t from, int64_t to, uint32_t sensitivity,
                                            uint32_t* status) {
  tav::SceneEndWaiter sink;
  *status = TAV_SCENE_FAILED;
  if (decoder_->StartSceneDetect(from, to, sensitivity, &sink, 0) != TAV_OK) return {};
  *status = sink.Wait();
  std::vector<int64_t> scenes;
  if (*status != TAV_SCENE_COMPLETED) return scenes;
  const TAV_SCENE_LIST* list = decoder_->GetSceneList();
  for (size_t i = 0; i < list->scenes.size(); ++i) scenes.push_back(list->scenes[i]);
  return scenes;
}

}  // namespace tooltest
