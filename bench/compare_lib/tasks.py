"""The rows of the comparison: for each task and file, our command, the peer's command, the
`tavdv` host command whose peak memory is shown beside them, and the target ratio."""
import os
import random
from dataclasses import dataclass, field
from typing import List, Optional

# tavdv_measure exit codes: 3 = the probe or the task's first call failed (the part is not
# built yet); anything else nonzero is a failure.
OURS_NOT_BUILT = (3,)

FORMATS = {  # name: (our pixel format code, ffmpeg pix_fmt, tavdv --format name)
    "BGRA": (3, "bgra", "bgra"),
    "YUY2": (5, "yuyv422", "yuy2"),
    "I420": (8, "yuv420p", "i420"),
    "BGR24": (1, "bgr24", "bgr24"),
}

FILE_LABELS = {"ntsc": "525/60", "pal": "625/50", "film": "525/60 2:3",
               "dv50": "525/60 50 Mb/s", "hd1080": "1080/60i 100 Mb/s",
               "hd720": "720p/60 100 Mb/s",
               "big_raw": "525/60 raw, large",
               "big_avi": "525/60 OpenDML AVI, large", "big_mov": "525/60 MOV, large"}

FFMPEG = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"]


@dataclass
class Cmd:
    argv: List[str]
    timing: str = "process"       # 'process': wall time of the process; 'inner': its JSON line
    one_cpu: bool = False         # pinned to one CPU
    not_built_codes: tuple = ()
    needs: Optional[str] = None   # a file that must exist, else "not built"
    unavailable: Optional[str] = None  # why the command cannot run here, if it cannot
    reports: bool = False         # prints a JSON line with the time of its task alone
    cores: Optional[int] = None   # pinned to this many CPUs (the last ones of the affinity set)

    def key(self):
        return (tuple(self.argv), self.timing, self.one_cpu, self.cores)


@dataclass
class Row:
    task: str
    file_key: str
    units: int                    # frames (film frames for pulldown, listed frames for random)
    ours: Cmd
    peer_name: str
    peer: Cmd
    target: Optional[float] = None
    host: Optional[List[str]] = None
    notes: List[str] = field(default_factory=list)


def frame_count(path):
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        head = f.read(4)
        # Bit 7 of the fourth byte of the DIF header block: 1 for 625/50.
        channel = 144000 if len(head) == 4 and head[3] & 0x80 else 120000
        # The DIF channels of the first frame: a header block right after the last one, naming
        # the next channel (FSC, and FSP 0 from the third on): 50 Mb/s two, 1080-line four.
        channels = 1
        while channels < 4:
            f.seek(channels * channel)
            block = f.read(3)
            if len(block) < 3 or block[0] >> 5 != 0:
                break
            named = ((block[1] >> 3) & 1) + (0 if block[1] & 0x04 else 2)
            if named != channels:
                break
            channels += 1
    return size // (channels * channel)


def film_frames(source_frames, phase=0):
    n = source_frames + phase
    return (4 * n) // 5 - phase + (1 if n % 5 == 1 else 0)


def random_list(path, frames, count, folder):
    """The same random frame numbers for us and the peer (fixed seed per file)."""
    rng = random.Random(f"{os.path.basename(path)}:{count}")
    numbers = [rng.randrange(frames) for _ in range(count)]
    list_path = os.path.join(folder, os.path.basename(path) + f".random{count}.txt")
    with open(list_path, "w") as f:
        f.write("\n".join(str(n) for n in numbers) + "\n")
    return list_path, numbers


def merge_passes(path, folder):
    """Three captures of one tape for the merge row, made once per file: each a copy of the
    file whose video blocks read with an error status (and garbage) in every 25th frame, at
    a place of its own, so that the merge finds every block intact in some pass; the second
    pass drops a frame, the third repeats one."""
    frame = 144000 if frame_count(path) and open(path, "rb").read(4)[3] & 0x80 else 120000
    out = []
    for p in range(3):
        target = os.path.join(folder, os.path.basename(path) + f".pass{p + 1}.dv")
        out.append(target)
        if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(path):
            continue
        data = bytearray(open(path, "rb").read())
        frames = len(data) // frame
        for f in range(p * 7, frames, 25):
            for n in range(10 * p, 10 * p + 10):  # video blocks n of sequence 1
                at = f * frame + 12000 + (7 + (n // 15) * 16 + n % 15) * 80
                data[at + 3] = 0x70 | (data[at + 3] & 0x0F)
                data[at + 4:at + 80] = bytes(range(p, p + 76))
        if p == 1 and frames > 100:
            del data[100 * frame:101 * frame]
        if p == 2 and frames > 200:
            data[200 * frame:200 * frame] = data[199 * frame:200 * frame]
        with open(target + ".tmp", "wb") as f:
            f.write(data)
        os.replace(target + ".tmp", target)
    return out


def joined_recordings(path, folder):
    """The file again, as a capture of recordings 13 frames long: one frame left out after
    every 13, so that each join breaks the 1600/1602 pattern of 525/60 48 kHz audio and the
    frame clock's blocks no longer hold what the frames record (sync mode resamples then, as
    it does for an unlocked clock). As many frames as the file."""
    frame = 144000 if open(path, "rb").read(4)[3] & 0x80 else 120000
    target = os.path.join(folder, os.path.basename(path) + ".joined.dv")
    if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(path):
        return target
    data = open(path, "rb").read()
    frames = len(data) // frame
    with open(target + ".tmp", "wb") as f:
        for k in range(frames):
            n = ((k // 13) * 14 + k % 13) % frames
            f.write(data[n * frame:(n + 1) * frame])
    os.replace(target + ".tmp", target)
    return target


def random_count(quick):
    return 40 if quick else 200


def bench_flags(files, work_dir, quick):
    """The file flags for the Google Benchmark executables, per system."""
    out = []
    for key in ("ntsc", "pal"):
        count = random_count(quick)
        out.append({
            "--file=": files[key], "--film=": files["film"],
            "--random_list=": os.path.join(work_dir,
                                           os.path.basename(files[key]) + f".random{count}.txt"),
        })
    return out


def build_rows(files, bin_dir, work_dir, quick, python_for_opencv):
    measure_bin = os.path.join(bin_dir, "tavdv_measure")
    # The same driver over the former engine (libavcodec and libswscale), built for the
    # comparison only: its rows sit beside ours.
    libav_measure_bin = os.path.join(bin_dir, "tavdv_measure_libav")
    host_bin = os.path.join(bin_dir, "tavdv")
    host_frames = 10 if quick else 25
    count = random_count(quick)
    here = os.path.dirname(os.path.abspath(__file__))

    def ours(*args, timing="process", one_cpu=False):
        return Cmd([measure_bin] + [str(a) for a in args], timing, one_cpu, OURS_NOT_BUILT,
                   needs=measure_bin, reports=True)

    def libav_engine(*args, one_cpu=False):
        return Cmd([libav_measure_bin] + [str(a) for a in args], "process", one_cpu,
                   OURS_NOT_BUILT, needs=libav_measure_bin, reports=True)

    def host_frames_cmd(path, numbers, fmt, *extra):
        return [host_bin, "frame", path] + [str(n) for n in numbers] + list(extra) + [
            "--format", fmt, "-y", "-o", os.path.join(work_dir, "host_%d.png")]

    rows = []
    for key in ("ntsc", "pal"):
        path = files[key]
        n = frame_count(path)
        for name in ("BGRA", "YUY2", "I420"):
            code, pix, host_fmt = FORMATS[name]
            host = host_frames_cmd(path, range(min(host_frames, n)), host_fmt)
            for one in (True, False):
                threads = ["-threads", "1"] if one else []
                task = f"decode {name}, " + ("1 thread" if one else "default threads")
                peer = Cmd(FFMPEG + threads + ["-i", path, "-f", "rawvideo", "-pix_fmt", pix,
                                               "-y", "/dev/null"], one_cpu=one)
                peer_name = "ffmpeg" + (" -threads 1" if one else "")
                rows.append(Row(task, key, n, ours("decode", path, code, one_cpu=one),
                                peer_name, peer, target=1.5, host=host))
                rows.append(Row(task + " (libavcodec engine)", key, n,
                                libav_engine("decode", path, code, one_cpu=one), peer_name,
                                peer))
        list_path, numbers = random_list(path, n, count, work_dir)
        code, pix, host_fmt = FORMATS["BGR24"]
        rows.append(Row(
            f"random access {count} frames, BGR24", key, count,
            ours("random", path, code, list_path, timing="inner"),
            "OpenCV VideoCapture",
            Cmd([python_for_opencv or "python3", os.path.join(here, "opencv_random.py"), path,
                 list_path], timing="inner",
                unavailable=None if python_for_opencv else "python3-opencv not installed"),
            target=10.0, host=host_frames_cmd(path, numbers[:host_frames], host_fmt)))
        rows.append(Row(
            "audio, whole file, sample-accurate", key, n, ours("audio", path, 4096),
            "ffmpeg -f s16le",
            Cmd(FFMPEG + ["-i", path, "-vn", "-f", "s16le", "-y", "/dev/null"]),
            target=2.0,
            host=[host_bin, "audio", path, "-y", "-o", os.path.join(work_dir, "host.wav")]))
        rows.append(Row(
            "audio, whole file, exact mode", key, n, ours("exactaudio", path, 4096),
            "ffmpeg -f s16le",
            Cmd(FFMPEG + ["-i", path, "-vn", "-f", "s16le", "-y", "/dev/null"]),
            target=2.0,
            host=[host_bin, "audio", path, "--exact", "-y", "-o",
                  os.path.join(work_dir, "host.wav")]))
        if key == "ntsc":
            joined = joined_recordings(path, work_dir)
            rows.append(Row(
                "audio, whole file, sample-accurate, joined recordings (resampled)", key, n,
                ours("audio", joined, 4096), "ffmpeg -f s16le",
                Cmd(FFMPEG + ["-i", joined, "-vn", "-f", "s16le", "-y", "/dev/null"]),
                target=2.0,
                host=[host_bin, "audio", joined, "-y", "-o", os.path.join(work_dir, "host.wav")]))
            # Beside our own locked audio: resampling may cost at most twice as much.
            rows.append(Row(
                "audio, sample-accurate, joined recordings (resampled) beside locked", key, n,
                ours("audio", joined, 4096), "ours, locked audio", ours("audio", path, 4096),
                target=0.5))
        scan = ours("scenes", path, 5)
        host_scan = [host_bin, "scenes", path, "--sensitivity", "5"]
        rows.append(Row(
            "scene scan, sensitivity 5", key, n, scan, "ffmpeg -threads 1 scdet",
            Cmd(FFMPEG + ["-threads", "1", "-i", path, "-vf", "scdet", "-f", "null", "-"]),
            target=20.0, host=host_scan))
        rows.append(Row(
            "scene scan, sensitivity 5", key, n, scan, "cat FILE > /dev/null",
            Cmd(["cat", path]), target=1 / 3, host=host_scan))
        # The tape's metadata: no picture decoded, so reading the file is the limit.
        host_check = [host_bin, "check", path]
        rows.append(Row(
            "tape metadata read, every frame", key, n, ours("metadata", path),
            "cat FILE > /dev/null", Cmd(["cat", path]), target=0.5, host=host_check))
        rows.append(Row(
            "tavdv check, damage report", key, n, Cmd(host_check, needs=host_bin),
            "cat FILE > /dev/null", Cmd(["cat", path]), target=0.5, host=host_check))
        if key == "ntsc":
            # Three passes read, aligned and merged block by block: reading them is the limit.
            passes = merge_passes(path, work_dir)
            host_merge = [host_bin, "merge"] + passes + ["-o", "/dev/null"]
            rows.append(Row(
                "tavdv merge, three passes", key, n, Cmd(host_merge, needs=host_bin),
                "cat PASS1 PASS2 PASS3 > /dev/null", Cmd(["cat"] + passes), target=1 / 3,
                host=host_merge))
    rows += read_ahead_rows(files, ours, host_frames_cmd, host_bin, work_dir, host_frames)
    rows += fifty_rows(files, ours, host_frames_cmd, host_frames)
    rows += container_rows(files, ours, host_bin)
    path = files["film"]
    films = film_frames(frame_count(path))
    code, pix, host_fmt = FORMATS["BGRA"]
    host = host_frames_cmd(path, range(min(host_frames, films)), host_fmt, "--pulldown", "16")
    for one in (True, False):
        threads = ["-threads", "1"] if one else []
        rows.append(Row(
            "pulldown removal, BGRA film frames, " + ("1 thread" if one else "default threads"),
            "film", films, ours("pulldown", path, 16, code, one_cpu=one),
            "ffmpeg" + (" -threads 1" if one else "") + " fieldmatch,decimate",
            Cmd(FFMPEG + threads + ["-i", path, "-vf", "fieldmatch=order=bff,decimate",
                                    "-f", "rawvideo", "-pix_fmt", pix, "-y", "/dev/null"],
                one_cpu=one),
            host=host))
    for one in (True, False):
        threads = ["-threads", "1"] if one else []
        rows.append(Row(
            "2:3 cadence detection, whole file, " + ("1 thread" if one else "default threads"),
            "film", frame_count(path), ours("cadence", path, 0, one_cpu=one),
            "ffmpeg" + (" -threads 1" if one else "") + " fieldmatch,decimate",
            Cmd(FFMPEG + threads + ["-i", path, "-vf", "fieldmatch=order=bff,decimate",
                                    "-f", "null", "-"], one_cpu=one),
            host=[host_bin, "info", path, "--pulldown", "auto"]))
    return rows


def container_rows(files, ours, host_bin):
    """The same frames raw, in an OpenDML AVI and in a MOV (files["big_*"], made by
    bench/compare): creation and probe, which builds the frame index (the AVI's and the MOV's
    from their indexes, the raw file's header by header) beside ffprobe's look at the
    streams; and tavdv rewrap to a raw file beside reading the file."""
    rows = []
    for key in ("big_raw", "big_avi", "big_mov"):
        path = files.get(key)
        if path is None:
            continue
        n = frame_count(files["big_raw"])
        rows.append(Row(
            "open + probe (frame index)", key, n, ours("open", path, 0, timing="inner"),
            "ffprobe -show_streams",
            Cmd(["ffprobe", "-v", "error", "-show_streams", path]),
            host=[host_bin, "info", path]))
        if key != "big_raw":
            rewrap = [host_bin, "rewrap", path, "-o", "/dev/null"]
            rows.append(Row(
                "tavdv rewrap to raw DV", key, n, Cmd(rewrap, needs=host_bin),
                "cat FILE > /dev/null", Cmd(["cat", path]), target=0.5, host=rewrap))
    return rows


def fifty_rows(files, ours, host_frames_cmd, host_frames):
    """50 Mb/s 4:2:2 and 100 Mb/s 1080/60i decoding to YUY2 and BGRA on one pinned thread
    beside ffmpeg -threads 1, and with default threads (tavdv_measure opens with the sequential
    hint, so read-ahead runs) beside ffmpeg's default threads; and their scene scans, and the
    720p/60 one's, beside ffmpeg's scdet."""
    rows = []
    for key in ("dv50", "hd1080"):
        if files.get(key) is not None:
            rows += family_rows(files[key], key, ours, host_frames_cmd, host_frames)
    if files.get("hd720") is not None:
        rows.append(scene_row(files["hd720"], "hd720", ours))
    return rows


def family_rows(path, key, ours, host_frames_cmd, host_frames):
    rows = []
    n = frame_count(path)
    for name in ("YUY2", "BGRA"):
        code, pix, host_fmt = FORMATS[name]
        host = host_frames_cmd(path, range(min(host_frames, n)), host_fmt)
        for one in (True, False):
            threads = ["-threads", "1"] if one else []
            rows.append(Row(
                f"decode {name}, " + ("1 thread" if one else "default threads"), key, n,
                ours("decode", path, code, one_cpu=one), "ffmpeg" + (" -threads 1" if one else ""),
                Cmd(FFMPEG + threads + ["-i", path, "-f", "rawvideo", "-pix_fmt", pix, "-y",
                                        "/dev/null"], one_cpu=one),
                target=1.5 if one else 2.0, host=host))
    rows.append(scene_row(path, key, ours))
    return rows


def scene_row(path, key, ours):
    return Row(
        "scene scan, sensitivity 5", key, frame_count(path), ours("scenes", path, 5),
        "ffmpeg -threads 1 scdet",
        Cmd(FFMPEG + ["-threads", "1", "-i", path, "-vf", "scdet", "-f", "null", "-"]),
        target=20.0)


def core_counts():
    """1, 2, 4, 8 and all of the CPUs this process may use (those below all of them)."""
    available = len(os.sched_getaffinity(0))
    return [n for n in (1, 2, 4, 8) if n < available] + [available]


def read_ahead_rows(files, ours, host_frames_cmd, host_bin, work_dir, host_frames):
    """Sequential decoding with the sequential hint (tavdv_measure opens files so) on 1, 2, 4,
    8 and all cores beside ffmpeg with its default threads on the same cores, and `tavdv frame`
    writing 300 PNGs beside ffmpeg writing them."""
    rows = []
    available = len(os.sched_getaffinity(0))
    for key in ("ntsc", "pal"):
        path = files[key]
        n = frame_count(path)
        for name in ("BGRA", "YUY2", "I420"):
            code, pix, host_fmt = FORMATS[name]
            host = host_frames_cmd(path, range(min(host_frames, n)), host_fmt)
            # The whole curve for BGRA; the other formats where the target lies.
            counts = core_counts() if name == "BGRA" else [c for c in core_counts() if c >= 8]
            for cores in counts:
                label = "all cores" if cores == available else f"{cores} cores"
                if cores == 1:
                    label = "1 core"
                ours_cmd = ours("decode", path, code)
                ours_cmd.cores = cores
                rows.append(Row(
                    f"sequential {name}, sequential hint, {label}", key, n, ours_cmd,
                    f"ffmpeg, {label}",
                    Cmd(FFMPEG + ["-i", path, "-f", "rawvideo", "-pix_fmt", pix, "-y",
                                  "/dev/null"], cores=cores),
                    target=4.0 if cores >= 8 else None, host=host))
            # The host's thread copies every picture out of the ring once: what it alone can
            # copy is the ceiling of the rows above.
            rows.append(Row(
                f"host thread memcpy of {name} pictures (read-ahead's ceiling), 1 core", key, n,
                ours("memcpy", path, code, timing="inner", one_cpu=True), "none",
                Cmd([], unavailable="a figure of ours alone")))
        frames = min(300, n)
        rows.append(Row(
            f"frame export, {frames} frames to PNG", key, frames,
            Cmd([host_bin, "frame", path, f"0-{frames - 1}", "-y", "-o",
                 os.path.join(work_dir, "ours_%05d.png")], needs=host_bin),
            "ffmpeg -frames:v N out%05d.png",
            Cmd(FFMPEG + ["-i", path, "-frames:v", str(frames), "-y",
                          os.path.join(work_dir, "peer_%05d.png")]),
            target=1.0, host=None))
    return rows
