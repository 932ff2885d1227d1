#!/usr/bin/python3
"""GetVideoFrame beside ffmpeg and OpenCV on the same files, in one run.

Makes (once, cached in BUILD/bench/) a 525/60 DV file with motion and noise and a 2:3 telecined
24p film in 525/60 (cadence position 0), then measures and prints as frames/s, with the
ratio ours / theirs (above 1: we are faster):
  - sequential decoding per pixel format: video_bench Sequential/<format>/threads:1 beside
    ffmpeg -threads 1 decoding the file to the same pixel format;
  - random access: video_bench Random/BGR24 beside OpenCV cv2.VideoCapture seeking to each
    frame of the same list (CAP_PROP_POS_FRAMES) and reading it (BGR, 8 bits);
  - pulldown removal: video_bench Pulldown/<format>/threads:1 (film frames) beside ffmpeg
    -threads 1 -vf detelecine=first_field=bottom:pattern=32 to the same pixel format.
Targets: sequential at least as fast as ffmpeg on one thread; random access at least 10x
OpenCV. ffmpeg's figures include its start-up; each figure is the median of --runs runs.

usage: bench/video_compare.py [--build DIR] [--seconds S] [--runs N] [--random N] [--file F]
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Our format name, ffmpeg's name of the same layout.
FORMATS = [("BGR24", "bgr24"), ("BGRA32", "bgra"), ("YUY2", "yuyv422"), ("UYVY", "uyvy422"),
           ("I420", "yuv420p")]
PULLDOWN_FORMATS = [("BGR24", "bgr24"), ("BGRA32", "bgra"), ("YUY2", "yuyv422"),
                    ("I420", "yuv420p")]


def log(text):
    print(text, file=sys.stderr, flush=True)


def ffmpeg_make(args, out):
    if os.path.isfile(out) and os.path.getsize(out) > 0:
        return
    log(f"making {out} with ffmpeg")
    tmp = out + ".tmp"
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args +
                   ["-f", "dv", tmp], check=True)
    os.replace(tmp, out)


def make_files(folder, seconds):
    os.makedirs(folder, exist_ok=True)
    video = os.path.join(folder, f"video_525_{seconds}s.dv")
    ffmpeg_make(["-f", "lavfi", "-i",
                 f"testsrc2=s=720x480:r=30000/1001:d={seconds},noise=alls=12:allf=t",
                 "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:d={seconds}",
                 "-ac", "2", "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-c:a", "pcm_s16le",
                 "-shortest"], video)
    film = os.path.join(folder, f"video_film_{seconds}s.dv")
    film_frames = seconds * 24 // 4 * 4
    ffmpeg_make(["-f", "lavfi", "-i",
                 f"testsrc2=s=720x480:r=24000/1001,noise=alls=12:allf=t,"
                 f"trim=end_frame={film_frames},setpts=PTS-STARTPTS,"
                 "telecine=first_field=bottom:pattern=32,setfield=bff",
                 "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-an"], film)
    return video, film


def frames_of(path):
    with open(path, "rb") as f:
        head = f.read(4)
    size = 144000 if len(head) == 4 and head[3] & 0x80 else 120000
    return os.path.getsize(path) // size


def run_bench(bench, video, film, list_path, runs):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        out_path = out.name
    try:
        subprocess.run([bench, f"--file={video}", f"--film={film}",
                        f"--random_list={list_path}", "--benchmark_min_time=1",
                        f"--benchmark_repetitions={runs}",
                        "--benchmark_report_aggregates_only=true",
                        f"--benchmark_out={out_path}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL)
        with open(out_path) as f:
            data = json.load(f)["benchmarks"]
    finally:
        os.unlink(out_path)
    # The median of the repetitions, or the one run when there is no aggregate.
    figures = {}
    for b in data:
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") == "iteration" and name in figures:
            continue
        figures[name] = b.get("items_per_second", 0.0)
    return figures


def timed(argv, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def ffmpeg_fps(path, pix_fmt, runs, frames, filters=None):
    argv = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1",
            "-i", path]
    if filters:
        argv += ["-vf", filters, "-filter_threads", "1"]
    argv += ["-f", "rawvideo", "-pix_fmt", pix_fmt, "-y", "/dev/null"]
    return frames / timed(argv, runs)


OPENCV_RANDOM = r"""
import sys, time, cv2
path, list_path = sys.argv[1], sys.argv[2]
frames = [int(x) for x in open(list_path).read().split()]
cap = cv2.VideoCapture(path, cv2.CAP_FFMPEG)
if not cap.isOpened():
    sys.exit("cannot open " + path)
start = time.perf_counter()
for n in frames:
    cap.set(cv2.CAP_PROP_POS_FRAMES, n)
    ok, picture = cap.read()
    if not ok:
        sys.exit("frame %d could not be read" % n)
print(len(frames) / (time.perf_counter() - start))
"""


def opencv_python():
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", "import cv2"], capture_output=True).returncode == 0:
            return candidate
    return None


def opencv_fps(python, path, list_path, runs):
    figures = []
    for _ in range(runs):
        out = subprocess.run([python, "-c", OPENCV_RANDOM, path, list_path], check=True,
                             capture_output=True, text=True).stdout
        figures.append(float(out.strip()))
    return statistics.median(figures)


def row(task, ours, theirs, peer):
    ratio = f"{ours / theirs:6.2f}x" if ours and theirs else "   n/a"
    ours_text = f"{ours:9.1f}" if ours else "      n/a"
    theirs_text = f"{theirs:9.1f}" if theirs else "      n/a"
    print(f"{task:<34} {ours_text} {theirs_text}  {ratio}  {peer}")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--seconds", type=int, default=10, help="length of the files made")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--random", type=int, default=200, help="frames of the random pass")
    p.add_argument("--file", help="a 525/60 or 625/50 DV file instead of the one made")
    args = p.parse_args()

    bench = os.path.join(args.build, "bin", "video_bench")
    if not os.access(bench, os.X_OK):
        sys.exit(f"no {bench}: build the benchmarks first")
    video, film = make_files(os.path.join(args.build, "bench"), args.seconds)
    if args.file:
        video = args.file
    frames, film_source = frames_of(video), frames_of(film)
    film_frames = film_source * 4 // 5

    rng = random.Random(5)
    picks = [rng.randrange(frames) for _ in range(args.random)]
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(" ".join(map(str, picks)))
        list_path = f.name
    try:
        log("running video_bench")
        ours = run_bench(bench, video, film, list_path, args.runs)
        log("running ffmpeg")
        seq = {name: ffmpeg_fps(video, fmt, args.runs, frames) for name, fmt in FORMATS}
        pull = {name: ffmpeg_fps(film, fmt, args.runs, film_frames,
                                 "detelecine=first_field=bottom:pattern=32")
                for name, fmt in PULLDOWN_FORMATS}
        python = opencv_python()
        log("running OpenCV" if python else "no Python with cv2: OpenCV row left out")
        cv = opencv_fps(python, video, list_path, args.runs) if python else 0.0
    finally:
        os.unlink(list_path)

    print(f"file: {video} ({frames} frames); film: {film} ({film_source} frames, "
          f"{film_frames} film frames); random pass: {len(picks)} frames; "
          f"median of {args.runs} runs")
    print(f"{'task':<34} {'ours f/s':>9} {'peer f/s':>9}  {'ratio':>7}  peer")
    for name, fmt in FORMATS:
        row(f"sequential {name} (1 thread)", ours.get(f"Sequential/{name}/threads:1"), seq[name],
            f"ffmpeg -threads 1 -pix_fmt {fmt}")
    row("sequential BGRA32 (all threads)", ours.get("Sequential/BGRA32/threads:all"),
        seq["BGRA32"], "ffmpeg -threads 1 -pix_fmt bgra")
    row("sequential RAW_DV (1 thread)", ours.get("Sequential/RAW_DV/threads:1"), None, "")
    for name in ("BGR24", "BGRA32", "I420"):
        row(f"random {name} (1 thread)", ours.get(f"Random/{name}/threads:1"), cv,
            "OpenCV VideoCapture seek + read (BGR)")
    row("random BGRA32 (all threads)", ours.get("Random/BGRA32/threads:all"), cv,
        "OpenCV VideoCapture seek + read (BGR)")
    for name, fmt in PULLDOWN_FORMATS:
        row(f"pulldown {name} (1 thread)", ours.get(f"Pulldown/{name}/threads:1"), pull[name],
            f"ffmpeg -threads 1 detelecine -pix_fmt {fmt}")

    seq_ok = all((ours.get(f"Sequential/{n}/threads:1") or 0) >= seq[n] for n, _ in FORMATS)
    rnd = ours.get("Random/BGR24/threads:1") or 0
    print(f"target sequential >= ffmpeg (1 thread), every format: {'met' if seq_ok else 'NOT met'}")
    if cv:
        print(f"target random >= 10x OpenCV (BGR24, 1 thread): "
              f"{'met' if rnd >= 10 * cv else 'NOT met'} ({rnd / cv:.1f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
