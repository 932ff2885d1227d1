"""The tavdv Python module on the DV files the test set-up makes.

Environment: TAVDV_TESTDATA, the folder of made DV files; TAVDV_LIBRARY, the shared library,
whose C API (through ctypes) gives the bytes the module must equal. The module itself is found
on PYTHONPATH.
"""
import _thread
import ctypes
import os
import pathlib
import signal
import subprocess
import threading

import numpy as np
import pytest

import tavdv

DATA = pathlib.Path(os.environ["TAVDV_TESTDATA"])
LIBRARY = os.environ["TAVDV_LIBRARY"]

E_OPEN = 0x10002
E_INVALID_ARGUMENT = 0x10003
E_AUDIO_STREAM = 0x10013
E_AUDIO_RANGE = 0x10012
E_VIDEO_READ = 0x82000003
E_ENGINE_NOT_DV = 0x83000001
W_VIDEO_CONCEALED = 0x00020002


def data(name):
    path = DATA / name
    assert path.is_file(), f"missing test file {path} (made by tests/data/make_test_dv.sh)"
    return path


class CApi:
    """The C API through ctypes: an independent way to the same decoder."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(LIBRARY)
        self.lib.tavdv_open.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p,
                                        ctypes.c_void_p]
        self.lib.tavdv_read_frame.argtypes = [ctypes.c_void_p, ctypes.c_int64, ctypes.c_uint32,
                                              ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
        self.lib.tavdv_frame_bytes.argtypes = [ctypes.c_void_p, ctypes.c_uint32,
                                               ctypes.POINTER(ctypes.c_size_t)]
        for name in ("tavdv_read_audio",):
            getattr(self.lib, name).argtypes = [
                ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int64, ctypes.c_uint32,
                ctypes.c_uint32, ctypes.c_void_p, ctypes.c_size_t,
                ctypes.POINTER(ctypes.c_size_t)]
        self.lib.tavdv_read_audio_frame.argtypes = [
            ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int64, ctypes.c_uint32, ctypes.c_void_p,
            ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
        self.lib.tavdv_close.argtypes = [ctypes.c_void_p]
        self.lib.tavdv_result_name.restype = ctypes.c_char_p
        self.handle = ctypes.c_void_p()
        assert self.lib.tavdv_open(ctypes.byref(self.handle), os.fsencode(path), None) == 0

    def close(self):
        self.lib.tavdv_close(self.handle)

    def name(self, code):
        return self.lib.tavdv_result_name(ctypes.c_uint32(code)).decode()

    def frame(self, n, pixel_format):
        size = ctypes.c_size_t()
        assert self.lib.tavdv_frame_bytes(self.handle, pixel_format, ctypes.byref(size)) == 0
        buffer = ctypes.create_string_buffer(size.value)
        assert self.lib.tavdv_read_frame(self.handle, n, pixel_format, buffer, size.value,
                                         None) == 0
        return buffer.raw

    def audio(self, start, count, channels, frame_mode=False):
        capacity = (2944 if frame_mode else count) * channels
        buffer = (ctypes.c_int16 * capacity)()
        written = ctypes.c_size_t()
        if frame_mode:
            rc = self.lib.tavdv_read_audio_frame(self.handle, 0, start, channels, buffer,
                                                 capacity * 2, ctypes.byref(written))
        else:
            rc = self.lib.tavdv_read_audio(self.handle, 0, start, count, channels, buffer,
                                           capacity * 2, ctypes.byref(written))
        assert rc == 0, hex(rc)
        return np.frombuffer(bytes(buffer), np.int16)[: written.value // 2].reshape(-1, channels)


@pytest.fixture(scope="module")
def ntsc():
    with tavdv.open(data("ntsc_48k.dv")) as dv:
        yield dv


@pytest.mark.parametrize("name, system, height, rate, frame_bytes, chroma, wide", [
    ("ntsc_48k.dv", "525/60", 480, (30000, 1001), 120000, "4:1:1", False),
    ("pal_48k.dv", "625/50", 576, (25, 1), 144000, "4:2:0", False),
    ("ntsc_wide.dv", "525/60", 480, (30000, 1001), 120000, "4:1:1", True),
])
def test_info(name, system, height, rate, frame_bytes, chroma, wide):
    path = data(name)
    with tavdv.open(path) as dv:
        info = dv.info
        assert (info.system, info.width, info.height) == (system, 720, height)
        assert info.frame_rate == rate and info.frame_bytes == frame_bytes
        assert info.chroma == chroma and info.wide == wide and not info.pulldown_removed
        assert info.frame_count == path.stat().st_size // frame_bytes == len(dv)
        assert info.source_frame_count == info.frame_count
        # The file's bits over its exact duration, beside the record's own figure.
        exact = frame_bytes * 8 * info.frame_count / (info.frame_count * rate[1] / rate[0])
        assert info.exact_bit_rate == round(exact) and info.bit_rate > 0
        [audio] = info.audio_streams
        assert (audio.index, audio.channels, audio.sample_rate, audio.quantization_bits) == (
            0, 2, 48000, 16)
        assert audio.total_samples > 0


def test_info_without_audio_and_with_pulldown():
    with tavdv.open(data("ntsc_silent.dv")) as dv:
        assert dv.info.audio_streams == []
    with tavdv.open(data("film24_phase0.dv"), pulldown=0) as film:
        info = film.info
        assert info.pulldown_removed and info.frame_rate == (24000, 1001)
        assert info.source_frame_count == data("film24_phase0.dv").stat().st_size // 120000
        assert abs(info.frame_count - info.source_frame_count * 4 / 5) <= 1
        assert film.frame(info.frame_count - 1).shape == (480, 720, 3)


@pytest.mark.parametrize("name, pulldown, phase, frames, shape", [
    ("film24_dv50_phase0.dv", 0, 0, 13, (480, 720, 3)),
    ("film24_1080_phase3.dv", "auto", 3, 11, (1080, 1280, 3)),
    # 720p is progressive and 50 Hz material is not telecined: the frames as they are.
    ("dv100_720p.dv", 0, None, 3, (720, 960, 3)),
    ("dv100_1080_50.dv", "auto", None, 2, (1080, 1440, 3)),
])
def test_pulldown_on_the_wider_systems(name, pulldown, phase, frames, shape):
    with tavdv.open(data(name), pulldown=pulldown) as dv:
        info = dv.info
        assert info.pulldown_removed == (phase is not None)
        assert (info.frame_rate == (24000, 1001)) == (phase is not None)
        assert len(dv) == info.frame_count == frames
        assert dv.frame(frames - 1).shape == shape
        if pulldown == "auto":
            assert [s["phase"] for s in dv.cadence_segments()] == [phase]


def test_duration_of_a_file_longer_than_32_bits_of_milliseconds(tmp_path):
    # 15 TiB of 525/60 DV as a sparse file: one real frame, then zeros.
    path = tmp_path / "sparse.dv"
    path.write_bytes(data("ntsc_silent.dv").read_bytes()[:120000])
    frames = (15 << 40) // 120000
    try:
        os.truncate(path, frames * 120000)
    except OSError as error:
        pytest.skip(f"no sparse file of 15 TiB here: {error}")
    with tavdv.open(path) as dv:
        assert dv.info.source_frame_count == frames
        assert dv.info.duration_ms == frames * 1001 // 30 > 2**32


def test_rgb_frames_match_ffmpeg():
    # Within the engine's tolerance against ffmpeg's conversion told DV's chroma siting (4:1:1
    # chroma co-sited with the first luma sample): 5 per sample, mean 0.5.
    path = data("ntsc_48k.dv")
    graph = ("scale=flags=bilinear+accurate_rnd+full_chroma_int:in_h_chr_pos=0:out_h_chr_pos=0,"
             "format=rgb24")
    with tavdv.open(path) as dv:
        h, w = dv.info.height, dv.info.width
        decoded = subprocess.run(
            ["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", str(path), "-vf", graph,
             "-f", "rawvideo", "-"], capture_output=True, check=True).stdout
        reference = np.frombuffer(decoded, np.uint8).reshape(-1, h, w, 3)
        assert len(reference) == len(dv)
        for n, picture in enumerate(dv):
            assert picture.shape == (h, w, 3) and picture.dtype == np.uint8
            difference = np.abs(picture.astype(np.int16) - reference[n])
            assert difference.max() <= 5 and difference.mean() <= 0.5, f"frame {n}"


@pytest.mark.parametrize("name, height", [("ntsc_48k.dv", 480), ("pal_48k.dv", 576)])
@pytest.mark.parametrize("fmt, code, components", [
    ("rgb", 2, 3), ("bgr", 1, 3), ("rgba", 4, 4), ("bgra", 3, 4), ("yuy2", 5, 2), ("uyvy", 6, 2),
    ("i420", 8, None), ("yv12", 9, None),
])
def test_every_format_equals_the_c_api(name, height, fmt, code, components):
    capi = CApi(data(name))
    try:
        want = capi.frame(7, code)
    finally:
        capi.close()
    with tavdv.open(data(name)) as dv:
        got = dv.frame(7, fmt)
    if components is None:
        # Planes in stored order, each its own 2-D array.
        assert [p.shape for p in got] == [(height, 720), (height // 2, 360), (height // 2, 360)]
        assert b"".join(p.tobytes() for p in got) == want
    else:
        assert got.shape == (height, 720, components) and got.dtype == np.uint8
        assert got.tobytes() == want


def test_fifty_megabit_frames():
    # 4:2:2 in two DIF channels: twice the bytes a frame, a stream per channel pair.
    path = data("dv50_625_audio.dv")
    with tavdv.open(path) as dv:
        info = dv.info
        assert (info.system, info.megabits, info.chroma, info.frame_bytes) == (
            "625/50", 50, "4:2:2", 288000)
        assert [a.index for a in info.audio_streams] == [0, 1]
        assert dv.raw(1) == path.read_bytes()[288000:576000]
        assert dv.frame(1, "yuy2").shape == (576, 720, 2)
        assert dv.source["systems"] == [
            {"first_frame": 0, "frames": 6, "frame_bytes": 288000, "system": "625/50"}]


@pytest.mark.parametrize("name, system, size, width, height, shown_width, streams", [
    # Four DIF channels: stored 1440 wide, shown 1920, a stream per channel pair.
    ("dv100_1080_50.dv", "1080/50i", 576000, 1440, 1080, 1920, 4),
    # Two DIF channels, progressive at 60 frames/s: stored 960 wide, shown 1280, no audio.
    ("dv100_720p.dv", "720p/60", 240000, 960, 720, 1280, 0)])
def test_hundred_megabit_frames(name, system, size, width, height, shown_width, streams):
    path = data(name)
    with tavdv.open(path) as dv:
        info = dv.info
        assert (info.system, info.megabits, info.chroma, info.frame_bytes) == (
            system, 100, "4:2:2", size)
        assert (info.width, info.height, info.display_width, info.display_height) == (
            width, height, shown_width, height)
        assert [a.index for a in info.audio_streams] == list(range(streams))
        assert dv.raw(1) == path.read_bytes()[size:2 * size]
        assert dv.frame(1, "bgra").shape == (height, width, 4)
        # The file's stretch of frames is named as the stream is.
        assert [(s["frame_bytes"], s["system"]) for s in dv.source["systems"]] == [(size, system)]
        # Durations at the file's own rate: 720p's frames last 1001/60000 s.
        seconds = info.frame_count * info.frame_rate[1] / info.frame_rate[0]
        assert info.duration_ms == int(seconds * 1000)
        assert [r["seconds"] for r in dv.recordings()] == [pytest.approx(seconds)]


@pytest.mark.parametrize("name", ["dv100_1080_60_cut.dv", "dv100_720_60_cut.dv"])
def test_hundred_megabit_scenes(name):
    # Scene detection reads them too: a hard cut at frame 4.
    with tavdv.open(data(name)) as dv:
        assert dv.scenes(sensitivity=5) == [0, 4]


def test_raw_frames_are_the_files_bytes(ntsc):
    file_bytes = data("ntsc_48k.dv").read_bytes()
    for n in (0, len(ntsc) - 1):
        assert ntsc.raw(n) == file_bytes[n * 120000:(n + 1) * 120000]
    with pytest.raises(tavdv.Error) as failure:
        ntsc.raw(len(ntsc))
    assert failure.value.name == "TAVDV_E_READ"


@pytest.mark.parametrize("name, container, index", [
    ("ntsc_48k.dv", "raw", "headers"), ("ntsc_48k.avi", "avi", "idx1"),
    ("ntsc_48k.mov", "quicktime", "sample-tables"), ("ntsc_48k.mkv", "matroska", "cluster-walk")])
def test_containers_serve_the_raw_files_frames(name, container, index):
    file_bytes = data("ntsc_48k.dv").read_bytes()
    with tavdv.open(data(name)) as dv:
        source = dv.source
        assert (source["container"], source["frame_index"]) == (container, index)
        assert source["systems"] == [
            {"first_frame": 0, "frames": 30, "frame_bytes": 120000, "system": "525/60"}]
        assert (source["pcm_track"] is not None) == (container == "avi")
        assert len(dv) == 30
        for n in (0, 29):
            assert dv.raw(n) == file_bytes[n * 120000:(n + 1) * 120000]


@pytest.mark.parametrize("start, count, channels", [(0, 1601, 2), (1590, 40, 2), (100, 500, 1)])
def test_audio_equals_the_c_api(ntsc, start, count, channels):
    capi = CApi(data("ntsc_48k.dv"))
    try:
        want = capi.audio(start, count, channels)
        want_frame = capi.audio(start, 0, channels, frame_mode=True)
    finally:
        capi.close()
    got = ntsc.audio(start, count, channels=channels)
    assert got.dtype == np.int16 and got.shape == (count, channels)
    assert np.array_equal(got, want) and np.any(got != 0)
    frame = ntsc.audio_frame(start, channels=channels)
    assert frame.shape[1] == channels and 1600 <= frame.shape[0] <= 1602
    assert np.array_equal(frame, want_frame)


@pytest.mark.parametrize("exact", [False, True])
def test_audio_frames_one_chunk_each(exact):
    # A capture of several recordings: the frames' counts break the 1600/1602 pattern. Frame
    # after frame by sample position, in either mode, every frame's audio comes once.
    with tavdv.open(data("recordings_48k.dv")) as dv:
        total = dv.audio_samples(exact=exact)
        position, chunks = 0, []
        while position < total:
            assert dv.audio_frame_of(position, exact=exact) == len(chunks)
            chunk = dv.audio_frame(position, exact=exact)
            assert dv.audio_frame_span(len(chunks), exact=exact) == (position, len(chunk))
            assert np.array_equal(chunk, dv.audio(position, len(chunk), exact=exact))
            chunks.append(chunk)
            position += len(chunk)
        assert len(chunks) == len(dv) and position == total
        if not exact:
            assert total == dv.info.audio_streams[0].total_samples


def test_exact_audio_is_ffmpegs_and_segments():
    path = data("recordings_48k.dv")
    pcm = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", str(path), "-f", "s16le",
                          "-"], capture_output=True, check=True).stdout
    reference = np.frombuffer(pcm, np.int16).reshape(-1, 2)
    with tavdv.open(path) as dv:
        assert dv.audio_samples(exact=True) == len(reference)
        assert np.array_equal(dv.audio(0, len(reference), exact=True), reference)
        mono = dv.audio(1000, 5000, channels=1, exact=True)[:, 0].astype(np.int32)
        pair = reference[1000:6000].astype(np.int32)
        assert np.all(np.abs(mono * 2 - pair.sum(axis=1)) <= 1)
        [segment] = dv.audio_segments
        assert (segment.first_frame, segment.last_frame) == (0, len(dv) - 1)
        assert (segment.sample_rate, segment.streams, segment.quantization_bits) == (48000, 1, 16)
        with pytest.raises(tavdv.Error) as failure:
            dv.audio(len(reference), 1, exact=True)
        assert failure.value.code == E_AUDIO_RANGE


def test_audio_at_a_rate_asked_for():
    # The 48 kHz clip served at 32 kHz: one block of the 32 kHz clock, the same tone.
    with tavdv.open(data("ntsc_48k.dv")) as dv:
        at48 = dv.audio(0, dv.audio_samples())[:, 0].astype(np.float64)
        dv.set_audio_rate(32000)
        [stream] = dv.info.audio_streams
        assert stream.sample_rate == 32000 and stream.total_samples == 32032
        at32 = dv.audio(0, 32032)[:, 0].astype(np.float64)
        # The same level, and the tone's 440 Hz (its zero crossings, over the same second).
        assert abs(np.sqrt(np.mean(at32[1000:-1000] ** 2)) /
                   np.sqrt(np.mean(at48[1500:-1500] ** 2)) - 1) < 0.01
        crossings = np.count_nonzero(np.diff(np.signbit(at32[1000:-1000])))
        assert abs(crossings - 2 * 440 * 30032 / 32000) <= 3
        assert dv.audio_samples(exact=True) == 48048  # exact mode stays as recorded
        with pytest.raises(ValueError):
            dv.set_audio_rate(22050)


def test_scenes_give_the_known_cuts_and_progress():
    path = data("scene_cuts_pal.dv")
    known = [0] + [int(line) for line in data("scene_cuts_pal.txt").read_text().split()]
    seen = []
    with tavdv.open(path) as dv:
        caller = threading.get_ident()
        threads = set()

        def progress(fraction):
            seen.append(fraction)
            threads.add(threading.get_ident())

        assert dv.scenes(sensitivity=5, progress=progress) == known
        assert seen[0] == 0.0 and seen == sorted(seen) and 0.9 < seen[-1] <= 1.0
        assert threads and caller not in threads
        # Inside the scanned range: the cuts after its start.
        assert dv.scenes(sensitivity=5, start=known[2] - 1) == [known[2] - 1] + known[2:]
        assert dv.scenes(sensitivity=0, end=20) == [0]


def test_scenes_are_cancelled_from_the_callback():
    with tavdv.open(data("scene_cuts_pal.dv")) as dv:
        with pytest.raises(tavdv.Cancelled):
            dv.scenes(sensitivity=6, progress=lambda fraction: False)

        def broken(fraction):
            raise KeyError("from the callback")

        with pytest.raises(KeyError, match="from the callback"):
            dv.scenes(sensitivity=7, progress=broken)

        def uses_decoder(fraction):
            dv.frame(0)

        with pytest.raises(ValueError, match="own progress callback"):
            dv.scenes(sensitivity=8, progress=uses_decoder)
        # The decoder works on after each of them.
        assert dv.scenes(sensitivity=6, progress=lambda fraction: None)[0] == 0


def test_scenes_are_stopped_by_an_interrupt():
    # interrupt_main runs the SIGINT handler in the main thread, which waits inside scenes();
    # the callback holds the run until the handler has run, so the run cannot end first.
    handled = threading.Event()

    def on_interrupt(signum, frame):
        handled.set()
        raise KeyboardInterrupt

    def progress(fraction):
        if fraction == 0.0:
            _thread.interrupt_main()
            assert handled.wait(60)

    previous = signal.signal(signal.SIGINT, on_interrupt)
    try:
        with tavdv.open(data("scene_cuts_pal.dv")) as dv:
            with pytest.raises(KeyboardInterrupt):
                dv.scenes(sensitivity=9, progress=progress)
            assert handled.is_set()
            assert dv.scenes(sensitivity=0) == [0]
    finally:
        signal.signal(signal.SIGINT, previous)


def test_threads_share_one_decoder(ntsc):
    want = {n: ntsc.frame(n, "bgra") for n in range(0, 30, 3)}
    mismatches = []

    def work():
        for n, picture in want.items():
            if not np.array_equal(ntsc.frame(n, "bgra"), picture):
                mismatches.append(n)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert mismatches == []


def test_utf8_paths(tmp_path):
    path = tmp_path / "Bänd 日本 🎞.dv"
    path.write_bytes(data("ntsc_48k.dv").read_bytes())
    with tavdv.open(path, random_access=True) as dv:
        assert len(dv) == 30
    with tavdv.open(str(path).encode()) as dv:
        assert len(dv) == 30
    # Bytes that are no UTF-8 are refused as an unopenable path.
    with pytest.raises(tavdv.Error) as failure:
        tavdv.open(os.fsencode(tmp_path) + b"/\xff.dv")
    assert failure.value.code == E_OPEN


def test_iteration_serves_every_frame_of_a_damaged_capture(tmp_path):
    """A frame with nothing readable (here zeroed) is the one before it, with a warning per
    such frame; errors="raise" refuses it as the library's concealed-frame code."""
    good = data("ntsc_48k.dv").read_bytes()
    frame = 120000
    damaged = bytearray(good[:8 * frame])
    for n in (3, 4):
        damaged[n * frame:(n + 1) * frame] = bytes(frame)
    path = tmp_path / "dropout.dv"
    path.write_bytes(bytes(damaged))
    with tavdv.open(path) as dv, tavdv.open(data("ntsc_48k.dv")) as clean:
        with pytest.warns(tavdv.ConcealedFrameWarning) as caught:
            pictures = list(dv)
        assert len(pictures) == 8
        assert sorted(str(w.message).split(":")[0] for w in caught) == ["frame 3", "frame 4"]
        for n, picture in enumerate(pictures):
            shown = 2 if n in (3, 4) else n
            assert np.array_equal(picture, clean.frame(shown)), f"frame {n}"
    with tavdv.open(path, errors="raise") as dv:
        assert np.array_equal(dv.frame(2), pictures[2])
        with pytest.raises(tavdv.Error) as failure:
            dv.frame(3)
        assert failure.value.code == W_VIDEO_CONCEALED
    with pytest.raises(ValueError):
        tavdv.open(path, errors="ignore")


def test_errors_carry_code_and_name(ntsc, tmp_path):
    not_dv = tmp_path / "zeros.dv"
    not_dv.write_bytes(bytes(300000))
    capi = CApi(data("ntsc_48k.dv"))
    cases = [
        (lambda: tavdv.open(tmp_path / "missing.dv"), E_OPEN),
        (lambda: tavdv.open(not_dv), E_ENGINE_NOT_DV),
        (lambda: ntsc.frame(len(ntsc)), E_VIDEO_READ),
        (lambda: ntsc.frame(-1), E_VIDEO_READ),
        (lambda: ntsc.audio(0, 100, stream=1), E_AUDIO_STREAM),
        (lambda: ntsc.audio(-5, 100), E_AUDIO_RANGE),
    ]
    try:
        for call, code in cases:
            with pytest.raises(tavdv.Error) as failure:
                call()
            assert failure.value.code == code
            assert failure.value.name == capi.name(code)
            assert failure.value.name in str(failure.value)
    finally:
        capi.close()
    for call in (lambda: ntsc.frame(0, "rgb565"), lambda: ntsc.audio(0, 10, channels=3),
                 lambda: tavdv.open(data("ntsc_48k.dv"), pulldown=5),
                 lambda: ntsc.scenes(sensitivity=11)):
        with pytest.raises(ValueError):
            call()


def test_close():
    dv = tavdv.open(data("ntsc_48k.dv"))
    with dv:
        assert not dv.closed
    assert dv.closed
    dv.close()  # again: nothing
    with pytest.raises(ValueError, match="closed"):
        dv.frame(0)


E_MERGE_DIFFERENT_TAPES = 0x10031
FRAME = 120000


def damage_video_block(frames, frame, sequence, n):
    """An error status and garbage in video block n of a sequence, as a bad read leaves it."""
    at = frame * FRAME + sequence * 12000 + (7 + (n // 15) * 16 + n % 15) * 80
    frames[at + 3] = 0x70 | (frames[at + 3] & 0x0F)
    frames[at + 4:at + 80] = bytes((at * 7 + i * 13) % 256 for i in range(76))


def test_merge_takes_each_block_from_a_pass_that_read_it(tmp_path):
    clean = data("damaged/base.dv").read_bytes()
    first = bytearray(clean)
    damage_video_block(first, 5, 2, 40)
    second = bytearray(clean)
    damage_video_block(second, 20, 0, 0)
    del second[10 * FRAME:11 * FRAME]  # a frame this capture dropped
    passes = [tmp_path / "a.dv", tmp_path / "b.dv"]
    passes[0].write_bytes(first)
    passes[1].write_bytes(second)
    seen = []
    report = tavdv.merge(passes, tmp_path / "merged.dv", progress=seen.append)
    assert (tmp_path / "merged.dv").read_bytes() == clean
    assert sorted(os.listdir(tmp_path)) == ["a.dv", "b.dv", "merged.dv"]
    assert seen[0] == 0 and seen[-1] == 1.0
    assert report["frames"] == 60 and report["left_damaged_blocks"] == 0
    assert report["merged"]["damaged_frames"] == 0
    assert [p["error_video_blocks"] for p in report["passes"]] == [1, 1]
    assert [p["missing_frames"] for p in report["passes"]] == [0, 1]
    assert [d["frame"] for d in report["differing_frames"]] == [5]
    sources = report["differing_frames"][0]["sources"]
    assert [(s["pass"], s["frame"], s["blocks"]["video"]) for s in sources] == [
        (0, 5, 1349), (1, 5, 1)]


def test_merge_keeps_existing_files_and_refuses_other_tapes(tmp_path):
    clean = data("damaged/base.dv")
    out = tmp_path / "merged.dv"
    out.write_bytes(b"keep")
    with pytest.raises(FileExistsError):
        tavdv.merge([clean, clean], out)
    with pytest.raises(ValueError, match="one of the passes"):
        tavdv.merge([clean, out], out, overwrite=True)
    with pytest.raises(tavdv.Cancelled):
        tavdv.merge([clean, clean], out, overwrite=True, progress=lambda f: f < 0.3)
    with pytest.raises(tavdv.Error) as failure:
        tavdv.merge([clean, data("noise_ntsc.dv")], out, overwrite=True)
    assert failure.value.code == E_MERGE_DIFFERENT_TAPES
    assert out.read_bytes() == b"keep"
    assert os.listdir(tmp_path) == ["merged.dv"]
    tavdv.merge([clean], out, overwrite=True)
    assert out.read_bytes() == clean.read_bytes()
