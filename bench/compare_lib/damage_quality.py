"""Damaged tape: PSNR of the damaged frames against the clean decode, ours beside ffmpeg's and
libdv's. Damage of each kind (tests/data/dv_damage.py: blocks with an error status, unflagged
garbage in video blocks, garbage header blocks, whole-frame dropouts) is put into frames 2 and 4
of made clips of both systems and of a real camcorder capture; every decoder is scored against
its own decode of the clean file (luma, the damaged frames' pooled squared error), so what is
measured is how well the damage is hidden, not the decoders' small clean differences. Frames
are compared as a host iterating each decoder's frames gets them (see _ffmpeg_luma); a frame
libdv refuses is held (the clean frame before it stands in)."""
import ctypes
import importlib.util
import math
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DAMAGED_FRAMES = (2, 4)
KINDS = ("sta", "noise", "header", "dropout")
KIND_LABELS = {"sta": "error STA, garbage data", "noise": "unflagged garbage in video blocks",
               "header": "garbage header blocks", "dropout": "whole-frame dropout"}
# (label, file in BUILD/testdata or tests/data/real)
SOURCES = (("525/60 made", "interlaced_ntsc.dv"), ("625/50 4:2:0 made", "interlaced_pal.dv"),
           ("625/50 4:1:1 made", "dvcpro_pal.dv"),
           ("525/60 real", "jj_dv-toolbox_sony_good_quality.dv"))


def _damage_module():
    spec = importlib.util.spec_from_file_location(
        "dv_damage", os.path.join(ROOT, "tests", "data", "dv_damage.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def _geometry(path):
    with open(path, "rb") as f:
        head = f.read(4)
    is625 = bool(head[3] & 0x80)
    return (144000 if is625 else 120000), (576 if is625 else 480)


class _Ours:
    """Our decoder through the C API of BUILD/lib/libtavrawdv.so: I420's Y plane is the luma."""

    def __init__(self, build):
        self.lib = ctypes.CDLL(os.path.join(build, "lib", "libtavrawdv.so"))
        self.lib.tavdv_open.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p,
                                        ctypes.c_void_p]
        self.lib.tavdv_read_frame.argtypes = [ctypes.c_void_p, ctypes.c_int64, ctypes.c_uint32,
                                              ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
        self.lib.tavdv_close.argtypes = [ctypes.c_void_p]

    def luma(self, path):
        size, height = _geometry(path)
        frames = os.path.getsize(path) // size
        handle = ctypes.c_void_p()
        if self.lib.tavdv_open(ctypes.byref(handle), os.fsencode(path), None) != 0:
            return None
        buf = ctypes.create_string_buffer(720 * height * 3 // 2)
        out = []
        for n in range(frames):
            rc = self.lib.tavdv_read_frame(handle, n, 8, buf, len(buf), None)
            # 0x20002: an unreadable frame served as the one before; high bit: refused.
            out.append(buf.raw[:720 * height] if rc & 0x80000000 == 0 else None)
        self.lib.tavdv_close(handle)
        return out


def _ffmpeg_luma(path):
    """ffmpeg's luma (the Y plane of a YUV format: gray would stretch the range) as a host
    iterating its frames sees it: frame k of its output stands for frame k of the file. Its raw
    DV demuxer takes a garbage frame whole (the decoder shows the noise) but drops one whose
    header blocks are garbage, so that the frames after it come one place early; frames missing
    at the end are held (the last one shown)."""
    size, height = _geometry(path)
    raw = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "quiet", "-f", "dv",
                          "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "yuv444p",
                          "-"], capture_output=True).stdout
    picture = 720 * height * 3
    out = [raw[i:i + 720 * height] for i in range(0, len(raw) - picture + 1, picture)]
    frames = os.path.getsize(path) // size
    while out and len(out) < frames:
        out.append(out[-1])
    return out


class _Libdv:
    """libdv (Debian libdv4) through its C API: YUY2 at its best quality, the luma taken out."""

    def __init__(self):
        self.lib = ctypes.CDLL("libdv.so.4")
        self.lib.dv_decoder_new.restype = ctypes.c_void_p
        self.lib.dv_decoder_new.argtypes = [ctypes.c_int] * 3
        self.lib.dv_decoder_free.argtypes = [ctypes.c_void_p]
        self.lib.dv_set_quality.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.dv_parse_header.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.lib.dv_decode_full_frame.argtypes = [
            ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_void_p),
            ctypes.POINTER(ctypes.c_int)]

    def luma(self, path):
        size, height = _geometry(path)
        data = open(path, "rb").read()
        decoder = self.lib.dv_decoder_new(0, 0, 0)
        self.lib.dv_set_quality(decoder, 5)  # colour and every AC coefficient
        buf = ctypes.create_string_buffer(720 * height * 2)
        pixels = (ctypes.c_void_p * 3)(ctypes.cast(buf, ctypes.c_void_p), None, None)
        pitches = (ctypes.c_int * 3)(720 * 2, 0, 0)
        out = []
        for n in range(len(data) // size):
            frame = data[n * size:(n + 1) * size]
            if self.lib.dv_parse_header(decoder, frame) < 0:
                out.append(None)
                continue
            self.lib.dv_decode_full_frame(decoder, frame, 0, pixels, pitches)
            out.append(buf.raw[0:720 * height * 2:2])
        self.lib.dv_decoder_free(decoder)
        return out


def _square_error(a, b):
    return sum((x - y) * (x - y) for x, y in zip(a, b))


def _psnr(damaged, clean):
    """Pooled luma PSNR of the damaged frames; a frame not delivered is held (the one before)."""
    square, samples = 0, 0
    for n in DAMAGED_FRAMES:
        got = damaged[n] if n < len(damaged) else None
        shown = got if got is not None else clean[n - 1]
        square += _square_error(shown, clean[n])
        samples += len(clean[n])
    return math.inf if square == 0 else 10 * math.log10(255 * 255 * samples / square)


def _source_path(build, name):
    for folder in (os.path.join(build, "testdata"), os.path.join(ROOT, "tests", "data", "real")):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return path
    return None


def run(build, work_dir, log):
    damage = _damage_module()
    decoders = [("ours", _Ours(build).luma), ("ffmpeg", _ffmpeg_luma)]
    try:
        decoders.append(("libdv", _Libdv().luma))
    except OSError:
        log("damage quality: libdv.so.4 not found (Debian libdv4); its column is left out")
    os.makedirs(work_dir, exist_ok=True)
    results = []
    for label, name in SOURCES:
        source = _source_path(build, name)
        if source is None:
            log(f"damage quality: {name} missing (run the test set-up); skipped")
            continue
        log(f"damage quality: {label} ({name}) ...")
        clean = {side: decode(source) for side, decode in decoders}
        for kind in KINDS:
            target = os.path.join(work_dir, f"{os.path.splitext(name)[0]}_{kind}.dv")
            damage.damage(source, target, kind, DAMAGED_FRAMES)
            row = {"source": label, "file": name, "kind": kind}
            for side, decode in decoders:
                row[side] = _psnr(decode(target), clean[side])
            results.append(row)
    return results


def _db(value):
    return "identical" if value == math.inf else f"{value:.2f}"


def table(results):
    sides = [s for s in ("ours", "ffmpeg", "libdv") if results and s in results[0]]
    head = ["source", "damage"] + [f"{s}, dB" for s in sides] + ["ours - ffmpeg"]
    rows = []
    for r in results:
        diff = r["ours"] - r["ffmpeg"] if math.isfinite(r["ffmpeg"]) else math.nan
        rows.append([r["source"], KIND_LABELS[r["kind"]]] + [_db(r[s]) for s in sides] +
                    ["—" if math.isnan(diff) else f"{diff:+.2f}"])
    widths = [max(len(x) for x in col) for col in zip(head, *rows)]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    out = [line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def to_json(results):
    return [{k: (None if isinstance(v, float) and not math.isfinite(v) else v)
             for k, v in r.items()} for r in results]
