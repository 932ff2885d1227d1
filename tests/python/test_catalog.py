"""tavdv.catalog: the tool's per-capture jobs on a dask.distributed cluster (a LocalCluster of
two workers) and on the local pool give the same sidecars and sheets; a second run does no
work. Needs TAVDV_TOOL, TAVDV_SAMPLES and TAVDV_TAPE_CAPTURE (skips without them)."""
import os
import pathlib
import shutil

import pytest

import tavdv

DATA = pathlib.Path(os.environ["TAVDV_TESTDATA"])
SAMPLES = pathlib.Path(os.environ.get("TAVDV_SAMPLES", ""))
CAPTURE = os.environ.get("TAVDV_TAPE_CAPTURE", "")


@pytest.fixture
def folder(tmp_path):
    if not os.environ.get("TAVDV_TOOL") or not CAPTURE or not os.path.isfile(CAPTURE):
        pytest.skip("no tool or no made capture")
    captures = tmp_path / "captures"
    (captures / "more").mkdir(parents=True)
    shutil.copy(CAPTURE, captures / "three.dv")
    shutil.copy(SAMPLES / "qtavplayer_1.dv", captures / "more" / "real.dv")
    shutil.copy(DATA / "film24_phase2.dv", captures / "more" / "film.dv")
    return captures


def contents(out):
    return {p.name: p.read_bytes() for p in sorted(pathlib.Path(out).iterdir())}


def test_dask_and_the_local_pool_write_the_same_catalogue(folder, tmp_path):
    distributed = pytest.importorskip("distributed")
    local = tmp_path / "local"
    results = tavdv.catalog([folder], local)
    assert [r["code"] for r in results] == [0, 0, 0], results
    assert not any(r["skipped"] for r in results)
    assert sorted(contents(local)) == ["film.json", "film.png", "real.json", "real.png",
                                       "three.json", "three.png"]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        remote = tmp_path / "remote"
        on_dask = tavdv.catalog(folder, remote, client=client)
    assert [r["code"] for r in on_dask] == [0, 0, 0], on_dask
    assert contents(remote) == contents(local)
    assert '"startsBy": "timecode jump, date/time jump"' in (local / "three.json").read_text()

    again = tavdv.catalog([folder], local, jobs=2)
    assert all(r["skipped"] for r in again), again
    assert contents(local) == contents(remote)


def test_a_folder_of_deck_captures_named_dif_is_catalogued(tmp_path):
    # Decks and capture cards name raw DV .dif: found in a folder as the tool finds them.
    if not os.environ.get("TAVDV_TOOL"):
        pytest.skip("no tool")
    captures = tmp_path / "deck"
    captures.mkdir()
    shutil.copy(DATA / "dv50_525_cut.dv", captures / "tape.DIF")
    (captures / "tape.txt").write_text("x")
    results = tavdv.catalog([captures], tmp_path / "out", jobs=1)
    assert [(pathlib.Path(r["path"]).name, r["code"]) for r in results] == [("tape.DIF", 0)]
    assert sorted(contents(tmp_path / "out")) == ["tape.json", "tape.png"]
