// tavdv merge: several captures (passes) of one tape made into one raw DV file, each DIF
// block from a pass that read it intact (the library's tavdv_merge), and a report of what
// came from where.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_common.h"
#include "commands.h"
#include "counted.h"
#include "messages.h"
#include "output_file.h"
#include "progress_bar.h"
#include <tavdv/tavdv_merge.h>
#include "text_format.h"

namespace tavdv {

namespace {

const char* const kKinds[TAVDV_MERGE_BLOCK_KINDS] = {"header", "subcode", "vaux", "audio", "video"};

struct Run {
  std::FILE* out = nullptr;
  int writeErrno = 0;
  ProgressBar* bar = nullptr;
};

int WriteFrame(void* context, const void* frame, size_t bytes) {
  auto* run = static_cast<Run*>(context);
  if (std::fwrite(frame, 1, bytes, run->out) == bytes) return 0;
  run->writeErrno = errno;
  return 1;
}

int OnProgress(void* context, uint32_t progress) {
  static_cast<Run*>(context)->bar->Update(progress, progress == TAVDV_PROGRESS_FULL);
  return 0;
}

struct ReportFree {
  void operator()(tavdv_merge_report* report) const { tavdv_merge_report_free(report); }
};

// The report, read once from the library.
struct Report {
  tavdv_merge_summary summary = {};
  std::vector<tavdv_merge_counts> passes;
  tavdv_merge_counts merged = {};
  std::vector<tavdv_merge_frame> frames;
};

Report ReadReport(const tavdv_merge_report* r) {
  Report report;
  static_cast<void>(tavdv_merge_get_summary(r, &report.summary));
  report.passes.resize(report.summary.pass_count);
  for (uint32_t p = 0; p < report.summary.pass_count; ++p) {
    static_cast<void>(tavdv_merge_get_counts(r, p, &report.passes[p]));
  }
  static_cast<void>(tavdv_merge_get_counts(r, TAVDV_MERGE_MERGED, &report.merged));
  report.frames.resize(static_cast<size_t>(report.summary.differing_frames));
  for (size_t i = 0; i < report.frames.size(); ++i) {
    static_cast<void>(tavdv_merge_get_frame(r, i, &report.frames[i]));
  }
  return report;
}

// "1309 video, 90 audio" for the kinds of block a pass gave.
std::string BlocksText(const uint32_t* blocks) {
  std::string text;
  for (uint32_t k = TAVDV_MERGE_BLOCK_KINDS; k-- > 0;) {
    if (blocks[k] == 0) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(blocks[k]) + " " + kKinds[k];
  }
  return text.empty() ? "no block" : text;
}

void PrintText(std::FILE* to, const Report& r, const std::vector<std::string>& inputs,
               const std::string& output) {
  std::fprintf(to, "%s: %s merged from %u passes, %" PRId64 " damaged\n", output.c_str(),
               Counted(r.summary.merged_frames, "frame").c_str(), r.summary.pass_count,
               r.merged.damaged_frames);
  std::fprintf(to,
               "             frames   damaged  video errors  concealed  audio errors   missing  "
               "repeated  unmatched\n");
  for (size_t p = 0; p < r.passes.size(); ++p) {
    const tavdv_merge_counts& c = r.passes[p];
    std::fprintf(to,
                 "pass %-4zu  %9" PRId64 " %9" PRId64 " %13" PRId64 " %10" PRId64 " %13" PRId64
                 " %9" PRId64 " %9" PRId64 " %10" PRId64 "  %s\n",
                 p + 1, c.frames, c.damaged_frames, c.error_video_blocks, c.concealed_video_blocks,
                 c.audio_error_samples, c.missing_frames, c.repeated_frames, c.unmatched_frames,
                 inputs[p].c_str());
  }
  const tavdv_merge_counts& m = r.merged;
  std::fprintf(to,
               "merged     %9" PRId64 " %9" PRId64 " %13" PRId64 " %10" PRId64 " %13" PRId64 "\n",
               m.frames, m.damaged_frames, m.error_video_blocks, m.concealed_video_blocks,
               m.audio_error_samples);
  std::fprintf(to, "blocks no pass read intact: %" PRId64 "\n", r.summary.left_damaged_blocks);
  if (r.frames.empty()) {
    std::fprintf(to, "every frame is pass 1's as it was\n");
    return;
  }
  std::fprintf(to, "frames not as pass 1 has them: %zu\n", r.frames.size());
  std::fprintf(to, "frame      blocks from\n");
  for (const tavdv_merge_frame& f : r.frames) {
    std::string sources;
    for (uint32_t p = 0; p < r.summary.pass_count; ++p) {
      if (f.pass_frame[p] < 0) continue;
      sources += (sources.empty() ? "" : "; ") + std::string("pass ") + std::to_string(p + 1) +
                 " frame " + std::to_string(f.pass_frame[p]) + ": " + BlocksText(f.blocks[p]);
    }
    if (f.left_damaged != 0) sources += "; " + std::to_string(f.left_damaged) + " left damaged";
    std::fprintf(to, "%-9" PRId64 "  %s\n", f.frame, sources.c_str());
  }
}

void PrintCountsJson(std::FILE* to, const tavdv_merge_counts& c, bool pass) {
  std::fprintf(to,
               "\"frames\": %" PRId64 ", \"damagedFrames\": %" PRId64
               ", \"errorVideoBlocks\": %" PRId64 ", \"concealedVideoBlocks\": %" PRId64
               ", \"audioErrorSamples\": %" PRId64,
               c.frames, c.damaged_frames, c.error_video_blocks, c.concealed_video_blocks,
               c.audio_error_samples);
  if (pass) {
    std::fprintf(to,
                 ", \"missingFrames\": %" PRId64 ", \"repeatedFrames\": %" PRId64
                 ", \"unmatchedFrames\": %" PRId64,
                 c.missing_frames, c.repeated_frames, c.unmatched_frames);
  }
}

void PrintJson(std::FILE* to, const Report& r, const std::vector<std::string>& inputs,
               const std::string& output) {
  std::fprintf(to, "{\n  \"output\": %s,\n  \"passes\": [", JsonString(output).c_str());
  for (size_t p = 0; p < r.passes.size(); ++p) {
    std::fprintf(to, "%s\n    {\"pass\": %zu, \"file\": %s, ", p == 0 ? "" : ",", p + 1,
                 JsonString(inputs[p]).c_str());
    PrintCountsJson(to, r.passes[p], true);
    std::fprintf(to, "}");
  }
  std::fprintf(to, "\n  ],\n  \"merged\": {");
  PrintCountsJson(to, r.merged, false);
  std::fprintf(to, "},\n  \"leftDamagedBlocks\": %" PRId64 ",\n  \"frames\": [",
               r.summary.left_damaged_blocks);
  for (size_t i = 0; i < r.frames.size(); ++i) {
    const tavdv_merge_frame& f = r.frames[i];
    std::fprintf(to, "%s\n    {\"frame\": %" PRId64 ", \"leftDamaged\": %u, \"sources\": [",
                 i == 0 ? "" : ",", f.frame, f.left_damaged);
    bool first = true;
    for (uint32_t p = 0; p < r.summary.pass_count; ++p) {
      if (f.pass_frame[p] < 0) continue;
      std::fprintf(to, "%s{\"pass\": %u, \"frame\": %" PRId64 ", \"blocks\": {", first ? "" : ", ",
                   p + 1, f.pass_frame[p]);
      for (uint32_t k = 0; k < TAVDV_MERGE_BLOCK_KINDS; ++k) {
        std::fprintf(to, "%s\"%s\": %u", k == 0 ? "" : ", ", kKinds[k], f.blocks[p][k]);
      }
      std::fprintf(to, "}}");
      first = false;
    }
    std::fprintf(to, "]}");
  }
  std::fprintf(to, "%s]\n}\n", r.frames.empty() ? "" : "\n  ");
}

// One table: a row per pass, one for the merged file, then a row per pass that gave blocks to
// each frame not as pass 1 has it.
void PrintCsv(std::FILE* to, const Report& r, const std::vector<std::string>& inputs,
              const std::string& output) {
  std::fprintf(to,
               "row,pass,file,frame,pass_frame,frames,damaged_frames,error_video_blocks,"
               "concealed_video_blocks,audio_error_samples,missing_frames,repeated_frames,"
               "unmatched_frames,header_blocks,subcode_blocks,vaux_blocks,audio_blocks,"
               "video_blocks,left_damaged\n");
  for (size_t p = 0; p < r.passes.size(); ++p) {
    const tavdv_merge_counts& c = r.passes[p];
    std::fprintf(to,
                 "pass,%zu,%s,,,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
                 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",,,,,,\n",
                 p + 1, CsvField(inputs[p]).c_str(), c.frames, c.damaged_frames,
                 c.error_video_blocks, c.concealed_video_blocks, c.audio_error_samples,
                 c.missing_frames, c.repeated_frames, c.unmatched_frames);
  }
  const tavdv_merge_counts& m = r.merged;
  std::fprintf(to,
               "merged,,%s,,,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
               ",,,,,,,,,%" PRId64 "\n",
               CsvField(output).c_str(), m.frames, m.damaged_frames, m.error_video_blocks,
               m.concealed_video_blocks, m.audio_error_samples, r.summary.left_damaged_blocks);
  for (const tavdv_merge_frame& f : r.frames) {
    for (uint32_t p = 0; p < r.summary.pass_count; ++p) {
      if (f.pass_frame[p] < 0) continue;
      const uint32_t* b = f.blocks[p];
      std::fprintf(to, "frame,%u,%s,%" PRId64 ",%" PRId64 ",,,,,,,,,%u,%u,%u,%u,%u,%u\n", p + 1,
                   CsvField(inputs[p]).c_str(), f.frame, f.pass_frame[p], b[0], b[1], b[2], b[3],
                   b[4], f.left_damaged);
    }
  }
}

int FailMerge(const std::vector<std::string>& inputs, uint32_t code) {
  if (code == TAVDV_E_MERGE_DIFFERENT_TAPES) {
    PrintError(
        "the passes are not captures of one tape (another system, or none of the first "
        "frames of a pass is among those of " +
        inputs[0] + "); nothing is written (" + tavdv_result_name(code) + " " + Hex(code) + ")");
    return kExitUsage;
  }
  if (*ResultName(code) != '\0') return FailWithResult("merge", code);
  PrintError(std::string("merge: ") + tavdv_result_name(code) + " " + Hex(code));
  return kExitFailure;
}

}  // namespace

int RunMerge(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand("merge", argc, argv, first,
                                 {{"output", 'o', true},
                                  {"yes", 'y', false},
                                  {"json", 0, false},
                                  {"csv", 0, false},
                                  {"search", 0, true}},
                                 2, TAVDV_MERGE_MAX_PASSES, &args);
  if (begun != kContinue) return begun;
  if (!args.Has("output")) return FailUsage("merge", "missing -o OUT.dv");
  if (args.Has("json") && args.Has("csv")) {
    return FailUsage("merge", "--json and --csv exclude each other");
  }
  std::string error;
  int64_t search = 150;
  if (!OptionInt64(args, "search", 16, 3000, &search, &error)) return FailUsage("merge", error);
  const std::vector<std::string>& inputs = args.positional;
  const std::string output = args.Get("output");

  // Each pass opened first, for the one-line reason a pass cannot be read.
  int64_t passFrames = 0;
  for (const std::string& input : inputs) {
    DvSession session;
    const int opened = session.Open(input);
    if (opened != kExitOk) return opened;
    passFrames += session.WholeFrames();
  }
  const OutputRules rules{inputs, args.Has("yes")};
  const int checked = CheckOutput(output, rules);
  if (checked != kExitOk) return checked;
  OutputFile out;
  if (!out.Open(output, rules.overwrite, &error)) {
    PrintError(output + ": cannot write: " + error);
    return kExitCannotOpen;
  }

  std::vector<const char*> paths;
  paths.reserve(inputs.size());
  for (const std::string& input : inputs) paths.push_back(input.c_str());
  tavdv_merge_settings settings = TAVDV_MERGE_SETTINGS_DEFAULT;
  settings.search_frames = static_cast<uint32_t>(search);
  ProgressBar bar(StderrIsTerminal(), passFrames);
  Run run;
  run.out = out.Stream();
  run.bar = &bar;
  tavdv_merge_report* raw = nullptr;
  const tavdv_result result =
      tavdv_merge(paths.data(), paths.size(), &settings, WriteFrame, &run, OnProgress, &run, &raw);
  const std::unique_ptr<tavdv_merge_report, ReportFree> owned(raw);
  bar.Finish();
  if (result == TAVDV_E_MERGE_WRITE) {
    PrintError(output + ": cannot write: " + std::strerror(run.writeErrno));
    return kExitCannotOpen;
  }
  if (result != TAVDV_OK) return FailMerge(inputs, result);
  if (!out.Commit(&error)) {
    PrintError(output + ": cannot write: " + error);
    return kExitCannotOpen;
  }

  // The merged frames may have gone to standard output; the report then goes to standard error.
  std::FILE* to = out.ToStandardOutput() ? stderr : stdout;
  const Report report = ReadReport(owned.get());
  if (args.Has("json")) {
    PrintJson(to, report, inputs, output);
  } else if (args.Has("csv")) {
    PrintCsv(to, report, inputs, output);
  } else {
    PrintText(to, report, inputs, output);
  }
  return report.merged.damaged_frames > 0 ? kExitDamageFound : kExitOk;
}

}  // namespace tavdv
