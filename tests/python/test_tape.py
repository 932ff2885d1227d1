"""What the tape says, from Python: recordings, the damage report, scenes that know the
recordings, frame metadata and the cadence, each against the tavdv tool's JSON and the C API.

Environment beside test_tavdv.py's: TAVDV_TOOL (the tavdv binary), TAVDV_SAMPLES (the real
captures), TAVDV_TAPE_CAPTURE (the made capture of three recordings; its cases skip without it).
"""
import ctypes
import json
import os
import pathlib
import subprocess

import pytest

import tavdv

DATA = pathlib.Path(os.environ["TAVDV_TESTDATA"])
SAMPLES = pathlib.Path(os.environ.get("TAVDV_SAMPLES", ""))
TOOL = os.environ.get("TAVDV_TOOL", "")
CAPTURE = os.environ.get("TAVDV_TAPE_CAPTURE", "")

REAL = ["jj_dv-toolbox_sony_good_quality.dv", "jj_video-tools_sony_head_clog.dv",
        "jj_video-tools_sony_drop_frame.dv", "mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv",
        "qtavplayer_1.dv", "qtavplayer_shots0000.dv"]


def captures():
    cases = [pytest.param(str(SAMPLES / name), id=name) for name in REAL]
    cases.insert(0, pytest.param(CAPTURE, id="three_recordings",
                                 marks=pytest.mark.skipif(not CAPTURE or not os.path.isfile(CAPTURE),
                                                          reason="no made capture")))
    return cases


def tool(*args, codes=(0,)):
    if not TOOL or not os.path.isfile(TOOL):
        pytest.skip("no tavdv tool")
    run = subprocess.run([TOOL, *args], capture_output=True, text=True, check=False)
    assert run.returncode in codes, run.stderr
    return json.loads(run.stdout)


class CTape:
    """The recordings through the C API by ctypes: first and last frame of each."""

    class Recording(ctypes.Structure):
        _fields_ = [("first_frame", ctypes.c_int64), ("last_frame", ctypes.c_int64),
                    ("reasons", ctypes.c_uint32), ("reserved", ctypes.c_uint32),
                    ("packs", ctypes.c_uint8 * (2 * 8 + 2 * 12))]

    def __init__(self, path):
        lib = ctypes.CDLL(os.environ["TAVDV_LIBRARY"])
        handle, tape = ctypes.c_void_p(), ctypes.c_void_p()
        lib.tavdv_open.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p,
                                   ctypes.c_void_p]
        assert lib.tavdv_open(ctypes.byref(handle), os.fsencode(path), None) == 0
        frames = tavdv.open(path).info.source_frame_count
        lib.tavdv_read_tape.argtypes = [ctypes.c_void_p, ctypes.c_int64, ctypes.c_int64,
                                        ctypes.c_void_p, ctypes.c_void_p,
                                        ctypes.POINTER(ctypes.c_void_p)]
        assert lib.tavdv_read_tape(handle, 0, frames - 1, None, None, ctypes.byref(tape)) == 0
        count = ctypes.c_size_t()
        lib.tavdv_tape_recordings.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                              ctypes.POINTER(ctypes.c_size_t)]
        lib.tavdv_tape_recordings(tape, None, 0, ctypes.byref(count))
        records = (self.Recording * count.value)()
        assert lib.tavdv_tape_recordings(tape, records, count, ctypes.byref(count)) == 0
        self.spans = [(r.first_frame, r.last_frame) for r in records]
        lib.tavdv_free_tape.argtypes = [ctypes.c_void_p]
        lib.tavdv_close.argtypes = [ctypes.c_void_p]
        lib.tavdv_free_tape(tape)
        lib.tavdv_close(handle)


@pytest.mark.parametrize("path", captures())
def test_recordings_damage_and_scenes_equal_the_tool_and_the_c_api(path):
    with tavdv.open(path) as dv:
        recordings = dv.recordings()
        report = dv.check()
        scenes = dv.scenes(by="recordings")
    listed = tool("recordings", path, "--json")["recordings"]
    assert [(r["first"], r["last"]) for r in recordings] == \
        [(r["first"], r["last"]) for r in listed]
    for mine, theirs in zip(recordings, listed):
        assert mine["timecode_in"] == theirs["timecodeIn"]
        assert mine["timecode_out"] == theirs["timecodeOut"]
        assert mine["recorded"] == theirs["recorded"]
        assert mine["frames"] == theirs["frames"]
    assert [(r["first"], r["last"]) for r in recordings] == CTape(path).spans

    checked = tool("check", path, "--json", codes=(0, 5))
    worst = checked["worstStretch"]
    if checked["trailingBytes"]:
        # The tool also reports the frame the file ends inside, after the whole frames the
        # library reads, and in the worst stretch when that ends there.
        partial = checked["frames"].pop()
        assert partial["damaged"] and "partial frame" in partial["notes"]
        checked["damagedFrames"] -= 1
        if worst["last"] == partial["frame"]:
            worst = report["worst_stretch"]
    assert report["damaged_frames"] == checked["damagedFrames"]
    assert report["video_blocks"] == checked["videoBlocks"]
    assert report["bad_video_blocks"] == checked["badVideoBlocks"]
    assert report["worst_stretch"] == (None if worst is None else worst)
    assert [f["frame"] for f in report["frames"]] == [f["frame"] for f in checked["frames"]]
    assert [(f["video_error_blocks"], f["concealed_blocks"]) for f in report["frames"]] == \
        [(f["videoErrorBlocks"], f["concealedBlocks"]) for f in checked["frames"]]

    shown = tool("scenes", path, "--by", "recordings", "--json")
    assert scenes == [s["frame"] for s in shown["scenes"]]
    # By default both, as the tool: content cuts and recording starts.
    with tavdv.open(path) as dv:
        both = dv.scenes()
    assert both == [s["frame"] for s in tool("scenes", path, "--json")["scenes"]]


def test_three_recordings_as_python_sees_them():
    if not CAPTURE or not os.path.isfile(CAPTURE):
        pytest.skip("no made capture")
    with tavdv.open(CAPTURE) as dv:
        recordings = dv.recordings()
        assert [r["first"] for r in recordings] == [0, 30, 60]
        assert recordings[1]["starts_by"] == ["date_time"]
        assert recordings[2]["starts_by"] == ["timecode", "date_time"]
        assert recordings[2]["timecode_in"] == "01:00:00;00"
        assert recordings[1]["recorded"] == "2024-07-10 09:00:00"
        report = dv.check()
        assert [f["frame"] for f in report["frames"]] == [40, 41, 42, 43, 44]
        assert report["timecode"] == "partly"  # frame 43 lost its packs
        assert [e["frame"] for e in report["events"]] == [30, 60]
        assert dv.check(all=True)["frames"][0]["flags"] == []
        meta = dv.metadata(40)
        assert meta["timecode"] == "00:00:01;10"
        assert meta["video_error_blocks"] == 5
        assert meta["sequence_video_errors"][:5] == [1, 1, 1, 1, 1]
        assert meta["packs"]["vaux"] and meta["packs"]["audio_control"]
        assert dv.scenes(by="recordings", start=35, end=70) == [35, 60]
        with pytest.raises(ValueError):
            dv.scenes(by="tape")
        with pytest.raises(IndexError):
            dv.metadata(90)


def test_subtitles_equal_the_tools():
    if not CAPTURE or not os.path.isfile(CAPTURE):
        pytest.skip("no made capture")
    if not TOOL or not os.path.isfile(TOOL):
        pytest.skip("no tavdv tool")
    with tavdv.open(CAPTURE) as dv:
        dates = dv.subtitles()
        assert dv.subtitles(captions=True) == ""
    run = subprocess.run([TOOL, "subtitles", CAPTURE, "-o", "-"], capture_output=True,
                         check=True)
    assert dates == run.stdout.decode()
    assert dates.startswith("1\n00:00:00,000 --> 00:00:01,001\n2024-07-08 19:55:00\n\n2\n")
    assert dates.count(" --> ") == 3


def test_pulldown_auto_serves_the_cadence_found():
    path = DATA / "three_part.dv"
    segments = tool("info", str(path), "--pulldown", "auto", "--json")["cadence"]["segments"]
    with tavdv.open(path, pulldown="auto") as dv:
        assert dv.cadence_found
        mine = dv.cadence_segments()
        assert [(s["first"], s["last"], s["phase"], s["first_served"], s["served"])
                for s in mine] == \
            [(s["firstFrame"], s["lastFrame"], s["phase"], s["firstServed"], s["served"])
             for s in segments]
        assert dv.info.pulldown_removed
        assert dv.info.frame_count == sum(s["served"] for s in mine)
        film = next(s for s in mine if s["phase"] is not None)
        first, second = dv.source_frames(film["first_served"])
        assert film["first"] <= first <= second <= film["first"] + 2
        assert dv.served_frame(first) == film["first_served"]
    with tavdv.open(DATA / "ntsc_48k.dv") as dv:
        assert dv.cadence_segments() == [] and not dv.cadence_found
        assert dv.source_frames(7) == (7, 7)
    with pytest.raises(ValueError):
        tavdv.open(path, pulldown="sometimes")
