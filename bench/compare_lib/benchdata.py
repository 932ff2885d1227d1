"""The DV files of the benchmark, made with ffmpeg and cached in the build tree.

Six files: a 525/60 and a 625/50 file of shots from different lavfi sources (each with
motion and noise of its own, joined with hard cuts every few seconds, 48 kHz stereo audio),
a 24p film of distinct noisy frames, telecined 2:3 into bottom-field-first 525/60 so that
the file begins at position 0 of the cadence (pulldown pattern 16), the 525/60 shots at 50
Mb/s 4:2:2 (DVCPRO50: two DIF channels a frame, two stereo pairs), and the same shots at
1080/60i 100 Mb/s (DVCPRO HD: 1280 x 1080 stored, four DIF channels a frame, ffmpeg writing
two stereo pairs) and at 960 x 720 as 720p/60 100 Mb/s (two DIF channels a frame, no audio:
the decoder reads none of theirs).
"""
import os
import subprocess

# Bump when a recipe changes, so that cached files are made again.
RECIPE = "v1"

SHOT_SECONDS = 3


def _sources(w, h, r):
    return [
        f"testsrc2=s={w}x{h}:r={r},noise=alls=10:allf=t",
        f"smptehdbars=s={w}x{h}:r={r},hue=H=t*0.7,noise=alls=14:allf=t",
        f"cellauto=s={w}x{h}:r={r}:rule=110:random_fill_ratio=0.5,noise=alls=20:allf=t",
        f"gradients=s={w}x{h}:r={r}:speed=0.05:nb_colors=3,noise=alls=12:allf=t",
        f"life=s={w}x{h}:r={r}:mold=10:ratio=0.3:death_color=#C83232:life_color=#00ff00",
        f"colorspectrum=s={2 * w}x{h}:r={r}:type=all,crop={w}:{h}:x='n*6':y=0,noise=alls=16:allf=t",
    ]


def _ffmpeg(args, out):
    tmp = out + ".tmp"
    cmd = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args + ["-f", "dv", tmp]
    subprocess.run(cmd, check=True)
    os.replace(tmp, out)


def _make_shots(out, is625, seconds, fifty=False, lines=None):
    """lines: 1080 or 720 for the 100 Mb/s pictures (525/60 rates: 59.94 frames at 720)."""
    w, h = {1080: (1280, 1080), 720: (960, 720)}.get(lines, (720, (576 if is625 else 480)))
    r = "25" if is625 else "60000/1001" if lines == 720 else "30000/1001"
    fps = 25 if is625 else 60000 / 1001 if lines == 720 else 30000 / 1001
    pix = "yuv422p" if fifty else "yuv420p" if is625 else "yuv411p"
    shot = min(SHOT_SECONDS, max(1, seconds // 4))
    shots = max(1, int(round(seconds / shot)))
    shot_frames = int(round(shot * fps))
    sources = _sources(w, h, r)
    inputs, graph, labels = [], "", ""
    for i in range(shots):
        inputs += ["-f", "lavfi", "-i", sources[i % len(sources)]]
        graph += f"[{i}:v]trim=end_frame={shot_frames},setpts=PTS-STARTPTS,format={pix}[s{i}];"
        labels += f"[s{i}]"
    graph += f"{labels}concat=n={shots}:v=1:a=0[v]"
    duration = shots * shot_frames / fps
    if lines == 720:
        _ffmpeg(inputs + ["-filter_complex", graph, "-map", "[v]", "-r", r, "-c:v", "dvvideo",
                          "-an"], out)
        return
    inputs += ["-f", "lavfi", "-i",
               f"sine=frequency=440:beep_factor=3:sample_rate=48000:duration={duration:.3f}"]
    # 50 and 100 Mb/s: a pair in each of the first two channels.
    audio = ["-map", f"{shots}:a"] * (2 if fifty else 1)
    _ffmpeg(inputs + ["-filter_complex", graph, "-map", "[v]"] + audio +
            ["-r", r, "-c:v", "dvvideo", "-c:a", "pcm_s16le", "-ac", "2", "-shortest"], out)


def _make_film(out, seconds):
    film_frames = int(seconds * 24) // 4 * 4
    src = (f"testsrc2=s=720x480:r=24000/1001,noise=alls=12:allf=t,"
           f"trim=end_frame={film_frames},setpts=PTS-STARTPTS")
    # telecine pattern 32 with the bottom field first gives, per cycle of five source frames:
    # A, (A bottom + B top), (B bottom + C top), C, D; the split film frame B is the top field
    # of the earlier frame with the bottom field of the later one: cadence position 0.
    _ffmpeg(["-f", "lavfi", "-i", src,
             "-vf", "telecine=first_field=bottom:pattern=32,setfield=bff",
             "-r", "30000/1001", "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-an"], out)


def make_files(folder, seconds, log):
    """Returns {'ntsc': path, 'pal': path, 'film': path, 'dv50': path, 'hd1080': path,
    'hd720': path}, making what is not cached."""
    os.makedirs(folder, exist_ok=True)
    files = {}
    for key, maker in (("ntsc", lambda p: _make_shots(p, False, seconds)),
                       ("pal", lambda p: _make_shots(p, True, seconds)),
                       ("film", lambda p: _make_film(p, seconds)),
                       ("dv50", lambda p: _make_shots(p, False, seconds, fifty=True)),
                       ("hd1080", lambda p: _make_shots(p, False, seconds, fifty=True, lines=1080)),
                       ("hd720", lambda p: _make_shots(p, False, seconds, fifty=True, lines=720))):
        path = os.path.join(folder, f"{key}_{seconds}s_{RECIPE}.dv")
        if not (os.path.isfile(path) and os.path.getsize(path) > 0):
            log(f"making {path} ({seconds} s) with ffmpeg")
            maker(path)
        files[key] = path
    return files


def make_wrapped(folder, source, gigabytes, log):
    """A raw 525/60 file of at least `gigabytes` GB (source looped, the frames copied), and the
    same frames in an OpenDML AVI (past 1 GB ffmpeg writes RIFF-AVIX parts and indx/ix##
    indexes) and in a MOV. Returns {'big_raw': path, 'big_avi': path, 'big_mov': path}."""
    frames = os.path.getsize(source) // 120000
    loops = max(1, int(gigabytes * 1e9 // (frames * 120000)))
    stem = os.path.join(folder, f"wrapped_{gigabytes}gb_{RECIPE}")
    made = {"big_raw": stem + ".dv", "big_avi": stem + ".avi", "big_mov": stem + ".mov"}
    steps = (("big_raw", ["-stream_loop", str(loops), "-i", source], "dv"),
             ("big_avi", ["-i", made["big_raw"]], "avi"),
             ("big_mov", ["-i", made["big_raw"]], "mov"))
    for key, inputs, container in steps:
        path = made[key]
        if os.path.isfile(path) and os.path.getsize(path) > 0:
            continue
        log(f"making {path} ({gigabytes} GB) with ffmpeg")
        tmp = path + ".tmp"
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + inputs +
                       ["-c", "copy", "-f", container, tmp], check=True)
        os.replace(tmp, path)
    return made
