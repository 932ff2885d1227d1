#!/usr/bin/env python3
"""Makes the scene-detection corpus: DV shots that look like real footage, and their truth.

Usage: scene_corpus.py OUT_DIR REAL_SAMPLES_DIR

Writes OUT_DIR/scene_corpus.dv (525/60) and OUT_DIR/scene_corpus_pal.dv (625/50), each with
a .truth file beside it. The shots are pans, zooms, shakes and whip pans over real camcorder
frames (decoded from the real samples), lavfi sources with strong motion, dark and
low-contrast shots, noisy shots, a stretch of dropouts (video DIF blocks with an error status
and garbage in them), cuts between two framings of the same picture, fades through black,
a dissolve, and one- and two-frame white flashes.

Truth lines, one event a line:
  cut FRAME TAG...       the first frame of a new shot; tags: distinct (a very different
                         shot), similar (the same scene framed otherwise), dark, after-motion
                         (the shot before it moves fast)
  flash FRAME LENGTH     white frames starting at FRAME
  gradual FIRST LAST     a fade or dissolve: frames FIRST..LAST change gradually
  damaged FIRST LAST     frames with dropouts (not a scene change)
  motion FRAME           a sudden camera jerk inside a shot (not a scene change)
"""
import os
import random
import subprocess
import sys
import tempfile

FFMPEG = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]

# Real frames the stills come from: (name, sample file, frame size, frame index).
STILLS = [
    ("room", "jj_video-tools_sony_perfect.dv", 120000, 0),
    ("skyline", "jj_video-tools_sony_subcode_errors.dv", 120000, 0),
    ("floor", "mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv", 120000, 0),
    ("woman", "qtavplayer_1.dv", 120000, None),  # first 525/60 frame after the 625/50 part
    ("kitchen", "qtavplayer_1.dv", 144000, 3),
    ("street", "qtavplayer_shots0000.dv", 144000, 0),
    ("den", "jj_dv-toolbox_sony_good_quality.dv", 120000, 4),
    ("night_street", "jj_video-tools_sony_drop_frame.dv", 120000, 0),
]

# Material no parameter was chosen on, for the held-apart half's last shots: the tree's own
# report picture (docs/report.png; a new picture there makes other shots of them) and lavfi
# sources used nowhere else in the corpus.
REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "report.png")
FRESH_STILLS = {
    "carpet": "sierpinski=type=carpet:seed=5,hue=s=0,gblur=sigma=3",
    "triangle": "sierpinski=type=triangle:seed=6,hue=s=0,gblur=sigma=3",
    "rgbtest": "rgbtestsrc",
    "testsrc1": "testsrc",
    "chart": "colorchart",
}

# Grey textures of one tone (mean 128) and alike spread, told apart only by their grain and
# arrangement: lavfi noise, blurred to different scales, or a woven pattern.
TEXTURES = {
    "gravel": "noise=alls=90:all_seed=11,gblur=sigma=2,eq=contrast=1.6",
    "stone": "noise=alls=100:all_seed=12,gblur=sigma=14,eq=contrast=7",
    "fabric": "geq=lum='128+38*sin(X*0.45)*sin(Y*0.45)+random(1)*20-10':cb=128:cr=128",
    "paper": "noise=alls=40:all_seed=13,gblur=sigma=0.8,gblur=sigma=6:steps=1,eq=contrast=2.2",
}


class System:
    def __init__(self, pal):
        self.pal = pal
        self.w, self.h = 720, (576 if pal else 480)
        self.rate = "25" if pal else "30000/1001"
        self.pix = "yuv420p" if pal else "yuv411p"
        self.frame_size = 144000 if pal else 120000


def run(args):
    subprocess.run(FFMPEG + args, check=True)


def extract_stills(samples, work):
    paths = {}
    for name, sample, size, index in STILLS:
        data = open(os.path.join(samples, sample), "rb").read()
        if index is None:  # qtavplayer_1.dv: 9 frames of 625/50, then 525/60
            start = 9 * 144000
        else:
            start = index * size
        frame = os.path.join(work, name + ".dv")
        with open(frame, "wb") as f:
            f.write(data[start:start + size])
        png = os.path.join(work, name + ".png")
        # The damaged samples make the decoder complain; what it conceals is fine for a still.
        run(["-loglevel", "fatal", "-i", frame, "-frames:v", "1", "-vf",
             "scale=720:576:flags=bicubic", png])
        paths[name] = png
    for name, look in TEXTURES.items():
        png = os.path.join(work, name + ".png")
        run(["-f", "lavfi", "-i", "color=c=gray:s=1440x1152", "-vf", look + ",format=gray",
             "-frames:v", "1", png])
        paths[name] = png
    run(["-i", REPORT, "-vf", "scale=720:576:flags=bicubic,format=rgb24", "-frames:v", "1",
         os.path.join(work, "report.png")])
    paths["report"] = os.path.join(work, "report.png")
    for name, source in FRESH_STILLS.items():
        png = os.path.join(work, name + ".png")
        run(["-f", "lavfi", "-i", source, "-vf", "scale=720:576:flags=bicubic", "-frames:v", "1",
             png])
        paths[name] = png
    # Photographs turned grey and equalised: one tone distribution, different pictures.
    for name in ("woman", "skyline", "kitchen", "street", "den", "room", "report", "rgbtest"):
        png = os.path.join(work, name + "_tone.png")
        run(["-i", paths[name], "-vf", "hue=s=0,histeq=strength=0.2:intensity=0.1,eq=contrast=0.6",
             "-frames:v", "1", png])
        paths[name + "_tone"] = png
    return paths


def still_shot(sys_, png, frames, motion, look=""):
    """Filter args for a shot over a still: motion is a crop/zoom recipe."""
    w, h = sys_.w, sys_.h
    big = f"scale={w * 2}:{h * 2}"
    recipes = {
        # x moves by the given pixels a frame over the picture shown twice as large.
        "pan": lambda px: f"{big},crop={w}:{h}:x='min(n*{px},{w})':y='{h // 3}'",
        "tilt": lambda px: f"{big},crop={w}:{h}:x='{w // 2}':y='min(n*{px},{h})'",
        "zoom": lambda rate: (f"zoompan=z='1+{rate}*on':x='iw/2-(iw/zoom/2)':"
                              f"y='ih/2-(ih/zoom/2)':d=1:s={w}x{h}:fps={sys_.rate}"),
        "zoomout": lambda rate: (f"zoompan=z='max(1,2.2-{rate}*on)':x='iw/2-(iw/zoom/2)':"
                                 f"y='ih/2-(ih/zoom/2)':d=1:s={w}x{h}:fps={sys_.rate}"),
        "shake": lambda px: (f"{big},crop={w}:{h}:x='{w // 2}+{px}*sin(n*1.7)':"
                             f"y='{h // 2}+{px}*cos(n*2.3)'"),
        "still": lambda _: f"scale={w}:{h}",
        "region": lambda xy: f"{big},crop={w}:{h}:x='{xy[0]}+n*2':y='{xy[1]}'",
        # The same framing drifting slowly, magnified by the given factor.
        "framed": lambda z: (f"zoompan=z='{z}':x='iw/2-(iw/zoom/2)+on':y='ih/3-(ih/zoom/3)':"
                             f"d=1:s={w}x{h}:fps={sys_.rate}"),
        # A slow pan whose camera jerks by the given pixels at the given frames.
        "jerks": lambda at: (f"{big},crop={w}:{h}:x='n*3+" +
                             "+".join(f"{px}*gte(n,{n})" for n, px in at) + f"':y='{h // 4}'"),
    }
    kind, value = motion
    chain = recipes[kind](value)
    if look:
        chain += "," + look
    chain += f",format={sys_.pix},setsar=1"
    return ["-loop", "1", "-framerate", sys_.rate, "-i", png, "-vf", chain, "-frames:v", str(frames)]


def lavfi_shot(sys_, source, frames, look=""):
    joiner = ":" if "=" in source else "="
    chain = f"{source}{joiner}s={sys_.w}x{sys_.h}:r={sys_.rate}"
    vf = (look + "," if look else "") + f"format={sys_.pix},setsar=1"
    return ["-f", "lavfi", "-i", chain, "-vf", vf, "-frames:v", str(frames)]


def encode(sys_, args, path):
    run(args + ["-r", sys_.rate, "-an", "-c:v", "dvvideo", "-f", "dv", path])


def white_frames(sys_, count, path):
    encode(sys_, ["-f", "lavfi", "-i", f"color=c=white:s={sys_.w}x{sys_.h}:r={sys_.rate}",
                  "-vf", f"format={sys_.pix},setsar=1", "-frames:v", str(count)], path)


def damage(data, frame_size, first, last, seed):
    """Dropouts: a third of the video DIF blocks of each frame get an error status (STA 0xF)
    and garbage in their coefficient bytes, as a tape whose error correction failed."""
    rng = random.Random(seed)
    data = bytearray(data)
    for frame in range(first, last + 1):
        base = frame * frame_size
        for block in range(frame_size // 80):
            at = base + block * 80
            if (data[at] >> 5) != 4:  # section type 4: video
                continue
            if rng.random() < 0.33:
                data[at + 3] = 0xF0 | (data[at + 3] & 0x0F)
                for k in range(4, 80):
                    data[at + k] = rng.randrange(256)
    return bytes(data)


def film_shot(sys_, png, frames, px):
    """A pan shot on film (24000/1001 or 24 frames/s) telecined: 2:3 at 525/60, so that every
    fifth frame repeats a field; 2:2 with a third field every twelfth frame at 625/50."""
    w, h = sys_.w, sys_.h
    pattern = "222222222223" if sys_.pal else "23"
    film = "24" if sys_.pal else "24000/1001"
    chain = (f"scale={w * 2}:{h * 2},crop={w}:{h}:x='min(n*{px},{w})':y='{h // 3}',"
             f"telecine=pattern={pattern},format={sys_.pix},setsar=1")
    return ["-loop", "1", "-framerate", film, "-i", png, "-vf", chain, "-frames:v", str(frames)]


def jumped(frames):
    """A lavfi source's look that starts it FRAMES frames later: a jump within one source."""
    return f"trim=start_frame={frames},setpts=PTS-STARTPTS"


class Builder:
    """One corpus file: its shots joined, and their truth."""

    def __init__(self, sys_, stills, work, out_name):
        self.sys, self.s, self.work, self.out_name = sys_, stills, work, out_name
        self.n_frames = 0
        self.pieces = []
        self.truth = []
        self.damaged = []

    def add(self, path, frames):
        self.pieces.append(path)
        self.n_frames += frames

    def shot(self, name, args, frames, cut_tags=None, steady=False):
        """steady: a still or slowly moving picture, inside which nothing may be listed at any
        sensitivity (its first and last two frames aside)."""
        path = os.path.join(self.work, f"{self.out_name}_{len(self.pieces):02d}_{name}.dv")
        encode(self.sys, args, path)
        if cut_tags is not None and self.n_frames > 0:
            self.truth.append(("cut", self.n_frames, cut_tags))
        if steady:
            self.truth.append(("steady", self.n_frames + 2, self.n_frames + frames - 3))
        self.add(path, frames)

    def flash_inside(self, name, args, frames, at, length, cut_tags):
        """A shot with LENGTH white frames in place of its frames from AT on."""
        size = self.sys.frame_size
        part = os.path.join(self.work, f"{self.out_name}_{name}.dv")
        encode(self.sys, args, part)
        data = open(part, "rb").read()
        head, tail = part + ".a", part + ".b"
        open(head, "wb").write(data[:at * size])
        open(tail, "wb").write(data[(at + length) * size:])
        self.truth.append(("cut", self.n_frames, cut_tags))
        self.add(head, at)
        flash = part + ".flash"
        white_frames(self.sys, length, flash)
        self.truth.append(("flash", self.n_frames, length))
        self.add(flash, length)
        self.add(tail, frames - at - length)

    def jerks(self, name, png, frames, cut_tags, at=((8, 16), (16, 32), (24, 64))):
        """A slow pan whose camera jerks by PX pixels at frame N, for each (N, PX) of AT."""
        first = self.n_frames
        self.shot(name, still_shot(self.sys, png, frames, ("jerks", at)), frames, cut_tags)
        for n, _ in at:
            self.truth.append(("motion", first + n))

    def dropouts(self, name, args, frames, cut_tags):
        first = self.n_frames + 10
        self.shot(name, args, frames, cut_tags)
        self.damaged.append((first, first + 9))
        self.truth.append(("damaged", first, first + 9))

    def write(self, out_dir):
        data = b"".join(open(p, "rb").read() for p in self.pieces)
        if len(data) != self.n_frames * self.sys.frame_size:
            raise SystemExit(f"{self.out_name}: {len(data)} bytes for {self.n_frames} frames")
        for seed, (first, last) in enumerate(self.damaged, 18):
            data = damage(data, self.sys.frame_size, first, last, seed=seed)
        tmp = os.path.join(out_dir, self.out_name + ".dv.tmp")
        open(tmp, "wb").write(data)
        with open(os.path.join(out_dir, self.out_name + ".truth"), "w") as t:
            for event in self.truth:
                if event[0] == "cut":
                    t.write(" ".join(["cut", str(event[1])] + event[2]) + "\n")
                else:
                    t.write(" ".join(str(x) for x in event) + "\n")
        os.replace(tmp, os.path.join(out_dir, self.out_name + ".dv"))


DARK = "eq=brightness=-0.32:contrast=0.45"
FLAT = "eq=contrast=0.35"
NOISY = "noise=alls=38:allf=t"


def tuning_shots(b):
    """The half the detector's parameters were chosen on."""
    sys_, s, f = b.sys, b.s, 36  # f: frames a shot
    shot = b.shot
    shot("room_fast_pan", still_shot(sys_, s["room"], f, ("pan", 22)), f, [])
    shot("skyline_fast_zoom", still_shot(sys_, s["skyline"], f, ("zoom", 0.04)), f,
         ["distinct", "after-motion"])
    shot("testsrc2", lavfi_shot(sys_, "testsrc2", f), f, ["distinct", "after-motion"])
    shot("floor_dark_pan", still_shot(sys_, s["floor"], f, ("pan", 4), DARK), f, ["distinct"])
    shot("street_dark_zoom", still_shot(sys_, s["street"], f, ("zoom", 0.006), DARK), f,
         ["dark"])
    shot("woman_flat", still_shot(sys_, s["woman"], f, ("zoom", 0.003), FLAT), f, ["distinct"])
    shot("kitchen_noisy_left", still_shot(sys_, s["kitchen"], f, ("region", (80, 200)), NOISY),
         f, ["distinct"])
    shot("kitchen_noisy_right", still_shot(sys_, s["kitchen"], f, ("region", (620, 420)), NOISY),
         f, ["similar"])
    shot("mandelbrot", lavfi_shot(sys_, "mandelbrot=start_scale=1.5:end_scale=0.02:maxiter=150",
                                  f), f, ["distinct"])
    shot("street_shake", still_shot(sys_, s["street"], f, ("shake", 40)), f,
         ["distinct", "after-motion"])
    # A flash of one white frame inside a shot, then one of two inside a slow pan.
    b.flash_inside("room_tilt", still_shot(sys_, s["room"], f, ("tilt", 3)), f, 18, 1,
                   ["distinct", "after-motion"])
    b.flash_inside("skyline_pan", still_shot(sys_, s["skyline"], f, ("pan", 3)), f, 15, 2,
                   ["distinct"])
    # A fade to black and up again into another shot.
    fade_len = 12
    shot("woman_fade_out",
         still_shot(sys_, s["woman"], f, ("zoom", 0.004),
                    f"fade=t=out:start_frame={f - fade_len}:nb_frames={fade_len}"), f,
         ["distinct"])
    b.truth.append(("gradual", b.n_frames - fade_len, b.n_frames - 1))
    black = 4
    shot("black", lavfi_shot(sys_, "color=c=black", black), black, None)
    b.truth.append(("gradual", b.n_frames - black, b.n_frames - 1))
    shot("floor_fade_in",
         still_shot(sys_, s["floor"], f, ("pan", 3), f"fade=t=in:start_frame=0:nb_frames={fade_len}"),
         f, None)
    b.truth.append(("gradual", b.n_frames - f, b.n_frames - f + fade_len - 1))
    # A dissolve between two shots.
    mix = 15
    path = os.path.join(b.work, f"{b.out_name}_dissolve.dv")
    a = still_shot(sys_, s["kitchen"], f, ("pan", 4))
    c = still_shot(sys_, s["street"], f, ("zoom", 0.005))
    offset = (f - mix) / (25 if sys_.pal else 30000 / 1001)
    rate = sys_.rate
    seconds = 25 if sys_.pal else 30000 / 1001
    # xfade mixes in 4:4:4; the 4:1:1 or 4:2:0 of DV comes after it.
    va = a[-3].replace(f"format={sys_.pix}", "format=yuv444p")
    vb = c[-3].replace(f"format={sys_.pix}", "format=yuv444p")
    encode(sys_, a[:-4] + c[:-4] + [
        "-filter_complex",
        f"[0:v]{va},fps={rate},settb=AVTB[a];[1:v]{vb},fps={rate},settb=AVTB[b];"
        f"[a][b]xfade=transition=dissolve:duration={mix / seconds}:offset={offset},"
        f"format={sys_.pix},setsar=1[v]", "-map", "[v]", "-frames:v", str(2 * f - mix)], path)
    b.truth.append(("cut", b.n_frames, ["distinct"]))
    b.truth.append(("gradual", b.n_frames + f - mix, b.n_frames + f - 1))
    b.add(path, 2 * f - mix)
    shot("life", lavfi_shot(sys_, "life=mold=10:ratio=0.3:death_color=#203050:life_color=#e0d040",
                            f, NOISY), f, ["distinct"])
    shot("skyline_whip_pan", still_shot(sys_, s["skyline"], f, ("pan", 40)), f,
         ["distinct", "after-motion"])
    shot("floor_plain", still_shot(sys_, s["floor"], f, ("pan", 2)), f,
         ["distinct", "after-motion"], True)
    b.dropouts("room_dropouts", still_shot(sys_, s["room"], f, ("pan", 2)), f, ["distinct"])
    shot("gradients", lavfi_shot(sys_, "gradients=speed=0.08:nb_colors=4", f), f, ["distinct"])
    shot("woman_wide", still_shot(sys_, s["woman"], f, ("zoomout", 0.01)), f, ["distinct"])
    shot("woman_close", still_shot(sys_, s["woman"], f, ("region", (500, 150))), f, ["similar"])
    shot("smptebars_zoom", lavfi_shot(sys_, "smptebars", f,
                                      f"zoompan=z='1+0.03*on':d=1:s={sys_.w}x{sys_.h}"), f,
         ["distinct"])
    # Jump cuts: the same scene framed ever closer.
    shot("skyline_wide", still_shot(sys_, s["skyline"], 24, ("framed", 1.0)), 24, ["distinct"])
    shot("skyline_closer", still_shot(sys_, s["skyline"], 24, ("framed", 1.6)), 24, ["similar"])
    shot("skyline_close", still_shot(sys_, s["skyline"], 24, ("framed", 2.6)), 24, ["similar"])
    shot("woman_wide_again", still_shot(sys_, s["woman"], 24, ("framed", 1.0)), 24, ["distinct"])
    shot("woman_closer", still_shot(sys_, s["woman"], 24, ("framed", 1.8)), 24, ["similar"])
    shot("woman_closest", still_shot(sys_, s["woman"], 24, ("framed", 3.2)), 24, ["similar"])
    # Two nearly black, flat shots whose levels differ by about 8.
    shot("night_a", lavfi_shot(sys_, "cellauto=rule=30:random_fill_ratio=0.4", f,
                               "eq=brightness=-0.42:contrast=0.12"), f, ["distinct"])
    shot("night_b", lavfi_shot(sys_, "testsrc2", f, "eq=brightness=-0.39:contrast=0.12"), f,
         ["dark"])
    # Camera jerks inside one shot: motion, not scene changes.
    b.jerks("street_jerks", s["street"], f, ["distinct"])
    shot("kitchen_dark", still_shot(sys_, s["kitchen"], f, ("pan", 3), DARK), f, ["distinct"])
    shot("room_dark", still_shot(sys_, s["room"], f, ("tilt", 2), DARK), f, ["dark"], True)
    shot("street_plain", still_shot(sys_, s["street"], f, ("pan", 5)), f, ["distinct"])
    alike_tone_shots(b, ("gravel", "fabric"), ("kitchen_tone", "street_tone"),
                     ("floor", "woman", -0.34, -0.31), ("life", 7, 140), ("woman", "kitchen"))


def alike_tone_shots(b, textures, tones, darks, jump, films):
    """Cuts between shots whose tone distributions are alike: grey textures, photographs of one
    tone, dark flat pictures a few levels apart, a jump within one moving source, and cuts
    between telecined film shots."""
    sys_, s, f = b.sys, b.s, 24
    shot = b.shot
    shot(textures[0], still_shot(sys_, s[textures[0]], f, ("pan", 2)), f, ["distinct"], True)
    shot(textures[1], still_shot(sys_, s[textures[1]], f, ("still", 0)), f, ["texture"], True)
    shot(tones[0], still_shot(sys_, s[tones[0]], f, ("pan", 3)), f, ["distinct"], True)
    shot(tones[1], still_shot(sys_, s[tones[1]], f, ("zoom", 0.004)), f, ["tone"], True)
    for k, (name, level) in enumerate(((darks[0], darks[2]), (darks[1], darks[3]))):
        shot(f"{name}_night", still_shot(sys_, s[name], f, ("pan", 2),
                                         f"hue=s=0,eq=brightness={level}:contrast=0.15"),
             f, ["distinct" if k == 0 else "dark"], True)
    source, seed, later = jump
    life = (f"life=mold=10:ratio=0.3:random_seed={seed}:death_color=#303030:"
            f"life_color=#c0c0c0")
    shot(f"{source}_early", lavfi_shot(sys_, life, f, jumped(20)), f, ["distinct"])
    shot(f"{source}_later", lavfi_shot(sys_, life, f, jumped(later)), f, ["jump"])
    shot(f"{films[0]}_film", film_shot(sys_, s[films[0]], 30, 4), 30, ["distinct"])
    shot(f"{films[1]}_film", film_shot(sys_, s[films[1]], 30, 6), 30, ["telecine"])


def held_shots(b):
    """The half kept apart: other pictures, sources and motions of the same kinds, scored
    apart from the tuning half."""
    sys_, s, f = b.sys, b.s, 30
    shot = b.shot
    shot("den_pan", still_shot(sys_, s["den"], f, ("pan", 4)), f, [])
    shot("night_street_zoom", still_shot(sys_, s["night_street"], f, ("zoom", 0.01)), f,
         ["distinct"])
    shot("floor_whip_pan", still_shot(sys_, s["floor"], f, ("pan", 36)), f, ["distinct"])
    shot("den_shake", still_shot(sys_, s["den"], f, ("shake", 30)), f,
         ["distinct", "after-motion"])
    b.jerks("kitchen_jerks", s["kitchen"], 32, ["distinct", "after-motion"])
    b.flash_inside("night_street_tilt", still_shot(sys_, s["night_street"], f, ("tilt", 2)), f,
                   12, 1, ["distinct"])
    zooming = "mandelbrot=start_scale=2:end_scale=0.05:maxiter=120"
    shot("mandelbrot_early", lavfi_shot(sys_, zooming, f, jumped(10)), f, ["distinct"])
    shot("mandelbrot_later", lavfi_shot(sys_, zooming, f, jumped(90)), f, ["jump"])
    shot("den_dark", still_shot(sys_, s["den"], f, ("tilt", 2), DARK), f, ["distinct"], True)
    shot("kitchen_dark", still_shot(sys_, s["kitchen"], f, ("pan", 2), DARK), f, ["dark"], True)
    b.dropouts("skyline_dropouts", still_shot(sys_, s["skyline"], f, ("pan", 3)), f,
               ["distinct"])
    shot("room_framed", still_shot(sys_, s["room"], 24, ("framed", 1.0)), 24, ["distinct"])
    shot("room_closer", still_shot(sys_, s["room"], 24, ("framed", 2.0)), 24, ["similar"])
    # The den is the room of another camcorder sample: the same scene framed otherwise.
    shot("den_framed", still_shot(sys_, s["den"], 24, ("framed", 1.2)), 24, ["similar"])
    shot("den_closer", still_shot(sys_, s["den"], 24, ("framed", 1.5)), 24, ["similar"])
    shot("den_closest", still_shot(sys_, s["den"], 24, ("framed", 2.4)), 24, ["similar"])
    b.jerks("woman_jerks", s["woman"], 36, ["distinct"], ((6, 24), (14, 40), (22, 48), (30, 56)))
    shot("zoneplate", lavfi_shot(sys_, "testsrc2", f, "hue=H=t*2,negate"), f, ["distinct"])
    alike_tone_shots(b, ("stone", "paper"), ("den_tone", "woman_tone"),
                     ("room", "street", -0.33, -0.30), ("life", 3, 160), ("den", "street"))
    shot("street_plain", still_shot(sys_, s["street"], f, ("pan", 3)), f, ["distinct"])
    fresh_shots(b)


def fresh_shots(b):
    """The held-apart half's last shots, of material no parameter was chosen on and added after
    the parameters were fixed: every kind of cut the corpus covers, once more."""
    sys_, s, f = b.sys, b.s, 26
    shot = b.shot
    shot("report_pan", still_shot(sys_, s["report"], f, ("pan", 3)), f, ["distinct"], True)
    moving = "sierpinski=seed=9:jump=40"
    shot("sierpinski_early", lavfi_shot(sys_, moving, f, jumped(10)), f, ["distinct"])
    shot("sierpinski_later", lavfi_shot(sys_, moving, f, jumped(150)), f, ["jump"])
    shot("report_dark", still_shot(sys_, s["report"], f, ("tilt", 2),
                                   "hue=s=0,eq=brightness=-0.33:contrast=0.15"), f,
         ["distinct"], True)
    shot("chart_dark", still_shot(sys_, s["chart"], f, ("pan", 2),
                                  "hue=s=0,eq=brightness=-0.30:contrast=0.15"), f, ["dark"], True)
    shot("carpet", still_shot(sys_, s["carpet"], f, ("still", 0)), f, ["distinct"], True)
    shot("triangle", still_shot(sys_, s["triangle"], f, ("pan", 2)), f, ["texture"], True)
    shot("report_tone", still_shot(sys_, s["report_tone"], f, ("pan", 2)), f, ["distinct"], True)
    shot("rgbtest_tone", still_shot(sys_, s["rgbtest_tone"], f, ("zoom", 0.004)), f, ["tone"],
         True)
    shot("report_film", film_shot(sys_, s["report"], 30, 4), 30, ["distinct"])
    shot("testsrc1_film", film_shot(sys_, s["testsrc1"], 30, 6), 30, ["telecine"])
    shot("report_whip_pan", still_shot(sys_, s["report"], f, ("pan", 40)), f, ["distinct"])
    shot("yuvtestsrc", lavfi_shot(sys_, "yuvtestsrc", f), f, ["distinct", "after-motion"])
    b.jerks("report_jerks", s["report"], 32, ["distinct"])
    shot("chart_shake", still_shot(sys_, s["chart"], f, ("shake", 30)), f, ["distinct"])


def build(sys_, stills, work, out_name, out_dir):
    b = Builder(sys_, stills, work, out_name)
    (held_shots if "_held" in out_name else tuning_shots)(b)
    b.write(out_dir)


NAMES = ("scene_corpus", "scene_corpus_pal", "scene_corpus_held", "scene_corpus_held_pal")


def main():
    out_dir, samples = sys.argv[1], sys.argv[2]
    todo = [name for name in NAMES
            if not (os.path.exists(os.path.join(out_dir, name + ".dv")) and
                    os.path.exists(os.path.join(out_dir, name + ".truth")))]
    if not todo:
        return
    with tempfile.TemporaryDirectory() as work:
        stills = extract_stills(samples, work)
        for name in todo:
            build(System(name.endswith("_pal")), stills, work, name, out_dir)


if __name__ == "__main__":
    main()
