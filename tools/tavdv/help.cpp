// The help texts of tavdv and of each command.
#include "help.h"

#include <cstdio>

#include <tavdv/tav_raw_dv_decode.h>

namespace tavdv {

namespace {

const char kMain[] =
    "tavdv: inspect raw DV files, export frames and audio, find scenes and recordings,\n"
    "split a capture losslessly, report tape damage and merge several captures of a tape.\n"
    "\n"
    "Usage:\n"
    "  tavdv info FILE [--json] [--pulldown auto|0-4|16|18]\n"
    "  tavdv frame FILE N|A-B|A- [...] -o PATTERN.png [--every N] [-y] [--format CODE]\n"
    "              [--pulldown auto|0-4|16|18]\n"
    "  tavdv audio FILE -o OUT.wav [-y] [--stream S] [--channels 1|2] [--start SAMPLE]\n"
    "              [--count N] [--frame-mode|--exact]\n"
    "  tavdv scenes FILE [--sensitivity 0-10] [--from A] [--to B] [--json|--csv]\n"
    "               [--by content|recordings|both] [--min-length N] [--sheet OUT.png [-y]]\n"
    "               [--pulldown auto|0-4|16|18]\n"
    "  tavdv recordings FILE [--json|--csv]\n"
    "  tavdv split FILE -o PATTERN.dv [-y] [--by recordings|scenes] [--sensitivity 0-10]\n"
    "  tavdv check FILE [--json|--xml|--csv] [--all]\n"
    "  tavdv merge PASS1 PASS2 [PASS3 ...] -o OUT.dv [-y] [--json|--csv] [--search N]\n"
    "  tavdv subtitles FILE -o OUT.srt [-y] [--captions]\n"
    "  tavdv report FILE -o OUT.html [-y] [--sensitivity 0-10]\n"
    "  tavdv report --catalog OUTDIR [-y] [--sensitivity 0-10]\n"
    "  tavdv catalog FILE|DIR [...] -o OUTDIR [--jobs N]\n"
    "  tavdv rewrap FILE -o OUT.dv [-y]\n"
    "  tavdv help [COMMAND]    (or: tavdv COMMAND --help)\n"
    "  tavdv --version\n"
    "\n"
    "FILE is a raw DV file: bare DV frames, 120000 bytes each for 525/60 (29.97 frames/s),\n"
    "144000 bytes each for 625/50 (25 frames/s); 50 Mb/s 4:2:2 frames (DVCPRO50) are twice\n"
    "as long, 1080-line 100 Mb/s frames (DVCPRO HD, 1080/60i and 1080/50i) four times,\n"
    "720-line ones (720p/60 and 720p/50, progressive, twice as many frames/s) twice. It\n"
    "may also be DV in AVI (type 1 or 2, OpenDML), QuickTime/MP4 or Matroska,\n"
    "told by its bytes, and a raw capture may begin with other bytes or part of a frame.\n"
    "FILE - reads standard input (copied to a temporary file first).\n"
    "\n"
    "Outputs: an output that is the input (also through a link) is refused, and an existing\n"
    "file is written over only with -y. A file is written under a temporary name beside it\n"
    "and put in place when complete, so a failed or interrupted run leaves the old file or\n"
    "nothing; devices and pipes are written as they are and never removed.\n"
    "\n"
    "Exit codes:\n"
    "  0    success\n"
    "  1    usage error, a frame, sample or range outside the file, or an output that is\n"
    "       the input\n"
    "  2    the file is missing, is a directory or cannot be opened; an output file exists\n"
    "       (without -y) or cannot be written\n"
    "  3    not a DV file, an unsupported kind of DV, a damaged or truncated file\n"
    "  4    any other failure (memory, threads, ...)\n"
    "  5    tavdv check: damaged frames found; tavdv merge: damage left in the merged file\n"
    "  130  interrupted with Ctrl-C\n"
    "\n"
    "Errors are one line on standard error; result codes of the library are shown with\n"
    "their name and their value in hex, e.g. (TAV_E_ENGINE_NOT_DV 0x83000001).\n";

const char kInfo[] =
    "Usage: tavdv info FILE [--json] [--pulldown auto|0-4|16|18]\n"
    "\n"
    "Shows the stream: DV system, frame rate, picture size and aspect, frames and duration,\n"
    "the tape's recorded timecode and recording date/time of the first and last frames that\n"
    "carry them, the number of recordings, bit rates, each audio stream (rate, channels, bits,\n"
    "total samples), and the bytes the file holds beyond its whole frames.\n"
    "\n"
    "  --json            print one JSON object instead of text\n"
    "  --pulldown P      also report film frames with 2:3 pulldown removed (525/60, 1080/60i).\n"
    "                    auto: the cadence is found from the pictures (every frame is\n"
    "                    decoded once), segment by segment, and each segment is listed with\n"
    "                    its cycle position; 0-4: the file starts at that cycle position;\n"
    "                    16 and 18: the repeat patterns of positions 0 and 2\n";

const char kFrame[] =
    "Usage: tavdv frame FILE N|A-B|A- [...] -o PATTERN.png [--every N] [-y] [--format CODE]\n"
    "                   [--pulldown P] [--strict] [-q]\n"
    "\n"
    "Writes frames as PNG pictures (8-bit RGB, the full stored picture, e.g. 720x480, with\n"
    "DV's pixel aspect in a pHYs chunk). N is one frame, A-B the frames A to B, A- the frames\n"
    "from A to the last one. Frames are decoded ahead and written on every core. Damaged\n"
    "blocks are concealed (a warning per frame); a frame with nothing readable is written as\n"
    "the nearest readable frame before it, with a warning.\n"
    "\n"
    "  -o, --output PATTERN  output file, named .png; a %d (or %05d, ...) in it is replaced\n"
    "                        by the frame number, %% by a percent sign. Needed with several\n"
    "                        frames. '-' writes one frame to standard output.\n"
    "  --format CODE         pixel format asked of the decoder, converted to RGB for the PNG:\n"
    "                        rgb24 (default), bgr24, bgra, rgba, yuy2, uyvy, i420, yv12, or\n"
    "                        its number 1-9; raw (7) writes the frame's DV bytes instead\n"
    "  --every N             every Nth frame of each range, from its first\n"
    "  -y, --yes             write over existing files (without it nothing is written when\n"
    "                        any of the files exists)\n"
    "  --pulldown P          N counts film frames with 2:3 pulldown removed (525/60, 1080/60i):\n"
    "                        auto (found from the pictures; frames of video between films\n"
    "                        are counted as they are), a cycle position 0-4, or 16 or 18;\n"
    "                        not with --format raw\n"
    "  --strict              refuse a frame with nothing readable (exit code 3) instead\n"
    "  -q, --quiet           no line for each file written (warnings and errors still show);\n"
    "                        on a terminal a progress bar stands in for the lines\n";

const char kAudio[] =
    "Usage: tavdv audio FILE -o OUT.wav [-y] [--stream S] [--channels 1|2] [--start SAMPLE]\n"
    "                   [--count N] [--frame-mode|--exact]\n"
    "\n"
    "Writes an audio stream as a 16-bit PCM WAV file; by default the whole stream, in step\n"
    "with the pictures: each frame's audio where the frame clock puts it, at one sampling\n"
    "rate (audio recorded at another rate, or against an unlocked clock, is resampled).\n"
    "\n"
    "  -o, --output OUT.wav  output file, named .wav; '-' is standard output (a pipe will do)\n"
    "  -y, --yes             write over an existing file\n"
    "  --stream S            audio stream, from 0 (default 0; see 'tavdv info')\n"
    "  --channels 1|2        channels of the WAV (default: the stream's)\n"
    "  --start SAMPLE        first sample (per channel, default 0)\n"
    "  --count N             number of samples per channel (default: up to the end)\n"
    "  --frame-mode          take each frame's audio as recorded, frame after frame, from\n"
    "                        the frame holding SAMPLE; --count then stops after the frame\n"
    "                        that reaches N samples\n"
    "  --exact               every sample the frames record, once and in recording order\n"
    "                        (SAMPLE and N count these), at the rate they were recorded;\n"
    "                        a range must lie in segments of one rate (see 'tavdv info')\n";

const char kScenes[] =
    "Usage: tavdv scenes FILE [--sensitivity 0-10] [--from A] [--to B] [--json|--csv]\n"
    "                    [--by content|recordings|both] [--min-length N] [--sheet OUT.png [-y]]\n"
    "                    [--pulldown auto|0-4|16|18]\n"
    "\n"
    "Finds the frames at which new scenes begin and prints each scene's first frame, its\n"
    "SMPTE timecode in the file (drop-frame, HH:MM:SS;FF, for 29.97 and 59.94 frames/s), the\n"
    "timecode recorded on the tape and its length.\n"
    "On a terminal a progress bar (percent, frames/s, time left) runs on standard error.\n"
    "Ctrl-C stops the run cleanly (exit code 130).\n"
    "\n"
    "  --sensitivity 0-10  higher finds more cuts (default 5; 0 gives one scene)\n"
    "  --by KIND           content: cuts in the pictures; recordings: where recordings start\n"
    "                      (see 'tavdv recordings'); both (default): either, a recording\n"
    "                      start always begins a scene\n"
    "  --min-length N      drop content cuts that leave a scene shorter than N frames\n"
    "  --from A, --to B    first and last frame to look at (default: the whole file): a frame\n"
    "                      number, seconds (12.5s), a time from the start HH:MM:SS[.ms] or a\n"
    "                      timecode HH:MM:SS:FF, the tape's recorded one (counted from the\n"
    "                      file's start where none is recorded)\n"
    "  --json, --csv       print the list as JSON or CSV instead of a table; CSV columns:\n"
    "                      Scene Number, Start Frame, Start Timecode, Start Time (seconds),\n"
    "                      End Frame, End Timecode, End Time (seconds), Length (frames),\n"
    "                      Length (timecode), Length (seconds), Start/End Tape Timecode\n"
    "  --sheet OUT.png     also write a contact sheet: a thumbnail of each scene's first\n"
    "                      frame with its timecode\n"
    "  -y, --yes           write over an existing contact sheet\n"
    "  --pulldown P        count in film frames with 2:3 pulldown removed (525/60, 1080/60i):\n"
    "                      auto, a cycle position 0-4, or 16 or 18 (see 'tavdv info --help')\n";

const char kRecordings[] =
    "Usage: tavdv recordings FILE [--json|--csv]\n"
    "\n"
    "Lists the recordings a capture holds: a new one starts where the recording date/time\n"
    "jumps (by more than a frame and a second), the recorded timecode does not continue, or\n"
    "a recording start mark appears. One frame of unreadable packs between two continuous\n"
    "neighbours is damage, not a new recording. Each recording shows its first and last\n"
    "frame, length, timecode in and out, the date/time of its start and why it starts.\n"
    "\n"
    "  --json, --csv  print the list as JSON or CSV instead of a table\n";

const char kSplit[] =
    "Usage: tavdv split FILE -o PATTERN.dv [-y] [--by recordings|scenes] [--sensitivity 0-10]\n"
    "\n"
    "Writes each recording (or scene) as a raw DV file of its own: the frames' bytes copied\n"
    "unchanged, nothing decoded. On a terminal a progress bar runs on standard error.\n"
    "\n"
    "  -o, --output PATTERN  output file; a %d (or %03d, ...) in it is replaced by the piece\n"
    "                        number, from 1. Needed when there are several pieces.\n"
    "  -y, --yes             write over existing files (without it nothing is written when\n"
    "                        any of the files exists)\n"
    "  --by recordings       split where recordings start (default)\n"
    "  --by scenes           split at scene changes and where recordings start\n"
    "  --sensitivity 0-10    scene detection sensitivity for --by scenes (default 5)\n";

const char kRewrap[] =
    "Usage: tavdv rewrap FILE -o OUT.dv [-y]\n"
    "\n"
    "Writes the DV frames of FILE (AVI, QuickTime, Matroska, or a raw capture that begins\n"
    "mid-frame) as a raw DV file, byte for byte as the file holds them: the tape's timecode,\n"
    "recording dates and audio stay as they were. Each frame keeps its own size, so a file\n"
    "that changes system comes out whole.\n"
    "\n"
    "  -o, --output OUT.dv  the raw DV file to write (- for standard output)\n"
    "  -y, --yes            write over an existing file\n";

const char kCheck[] =
    "Usage: tavdv check FILE [--json|--xml|--csv] [--all]\n"
    "\n"
    "Reports damage over the whole file without decoding pictures: for each damaged frame its\n"
    "number, recorded timecode, video blocks in error and concealed by the recorder, audio\n"
    "samples in error (per channel pair) and notes (not DV, blank, the other system, a new\n"
    "recording); then the recording starts and system changes, and a summary: frames\n"
    "checked, damaged, the worst stretch and the share of video blocks in error or\n"
    "concealed, the errors on the even and odd DIF sequences (one head's tracks each: errors\n"
    "on one only mean a clogged head). Exit code 0 when no damage is found, 5 when some is.\n"
    "\n"
    "  --json, --csv  print the report as JSON or CSV instead of text\n"
    "  --xml          print it as XML (schema: docs/check-report.xsd), with --json every\n"
    "                 frame's flags and counts per DIF sequence\n"
    "  --all          list every frame, not only the damaged ones\n";

const char kMerge[] =
    "Usage: tavdv merge PASS1 PASS2 [PASS3 ...] -o OUT.dv [-y] [--json|--csv] [--search N]\n"
    "\n"
    "Merges captures (passes) of one tape, up to 16, into one raw DV file, DIF block by DIF\n"
    "block: each block comes from the first pass, in the order given, that read it intact\n"
    "(video: no error status; audio: no error code; subcode, VAUX: every pack readable);\n"
    "where none did, from the version most passes agree on, else from PASS1. The passes are\n"
    "aligned frame by frame by the recorded timecode and date where they are plausible, and\n"
    "by the blocks' contents: a frame a capture dropped comes from another pass, a frame a\n"
    "capture repeated is not doubled, and frames that cannot be matched are never mixed.\n"
    "Passes of different tapes are refused. Only raw DV files are read.\n"
    "Prints a report: per pass and for the merged file, frames, damaged frames, video blocks\n"
    "in error and concealed, audio samples in error, frames missing, repeated and unmatched\n"
    "in each pass; then, for each merged frame that is not PASS1's frame as it was, which\n"
    "pass gave which blocks. Exit code 0 when no damage is left, 5 when some is.\n"
    "\n"
    "  -o, --output OUT.dv  the merged file; '-' is standard output (the report then goes\n"
    "                       to standard error)\n"
    "  -y, --yes            write over an existing file (never over one of the passes)\n"
    "  --json, --csv        print the report as JSON or CSV instead of text\n"
    "  --search N           how many frames ahead a frame is looked for in each pass\n"
    "                       (16-3000, default 150); across longer gaps between passes\n"
    "                       the recorded date, time and timecode order the frames\n";
const char kSubtitles[] =
    "Usage: tavdv subtitles FILE -o OUT.srt [-y] [--captions]\n"
    "\n"
    "Writes the tape's recording date and time as SRT subtitles, one cue for each second of\n"
    "recording, timed from the file's first frame; with --captions, the closed captions the\n"
    "tape carries (EIA-608 line-21 data of channel CC1 in the VAUX closed caption packs).\n"
    "\n"
    "  -o OUT.srt   the subtitle file; - for standard output\n"
    "  -y           write over an existing file\n"
    "  --captions   the closed captions instead of the dates\n";

const char kReport[] =
    "Usage: tavdv report FILE -o OUT.html [-y] [--sensitivity 0-10]\n"
    "       tavdv report --catalog OUTDIR [-y] [--sensitivity 0-10]\n"
    "\n"
    "Writes one self-contained HTML page of the capture (styles, script and pictures inside\n"
    "it; it needs no network and no other file): the stream, the timecode in and out, the\n"
    "recording dates and audio modes; whether the tape should be captured again; a timeline\n"
    "of the recordings, scene cuts, video blocks in error on even and odd DIF sequences,\n"
    "audio error samples, silences and timecode or date jumps (point at it for a frame's\n"
    "details); the audio level of each channel pair; the first frame of each scene by\n"
    "recording (click one to see it larger) and the damaged stretches, worst first.\n"
    "\n"
    "  -o OUT.html         the page; - for standard output\n"
    "  -y                  write over an existing file\n"
    "  --sensitivity 0-10  of the scene detection (default 5)\n"
    "  --catalog OUTDIR    for every capture of a folder tavdv catalog wrote, its page\n"
    "                      NAME.html beside its sidecar NAME.json, and index.html of them all\n";

const char kCatalog[] =
    "Usage: tavdv catalog FILE|DIR [...] -o OUTDIR [--jobs N]\n"
    "\n"
    "Catalogues captures: for each FILE, and each .dv or .dif file in every DIR and its\n"
    "subfolders, writes OUTDIR/NAME.json (the stream, the recordings, the damage summary, the\n"
    "scenes by content and recordings, the 2:3 cadence segments) and OUTDIR/NAME.png (a\n"
    "contact sheet of the scenes), and prints one line about it. A capture whose sidecar is\n"
    "there for its size and modification time is skipped, so a run that was interrupted goes\n"
    "on where it stopped. Captures are catalogued side by side, in processes of their own.\n"
    "\n"
    "  -o OUTDIR     the folder of sidecars and sheets (made when missing)\n"
    "  --jobs N      captures at once (default: the cores this process may use)\n";

}  // namespace

void PrintMainHelp() { std::fputs(kMain, stdout); }

void PrintVersion() { std::printf("tavdv %s\n", TAVDV_VERSION_STRING); }

bool PrintCommandHelp(const std::string& command) {
  struct CommandHelp {
    const char* command;
    const char* text;
  };
  static const CommandHelp kHelps[] = {
      {"info", kInfo},     {"frame", kFrame},           {"audio", kAudio},
      {"scenes", kScenes}, {"recordings", kRecordings}, {"split", kSplit},
      {"check", kCheck},   {"merge", kMerge},           {"subtitles", kSubtitles},
      {"report", kReport}, {"catalog", kCatalog},       {"rewrap", kRewrap},
  };
  for (const CommandHelp& help : kHelps) {
    if (command == help.command) {
      std::fputs(help.text, stdout);
      return true;
    }
  }
  return false;
}

}  // namespace tavdv
