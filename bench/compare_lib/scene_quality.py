"""Scene detection quality on the scene corpus (tests/data/scene_corpus.py): our scan at every
sensitivity and ffmpeg's scdet at its threshold 10, scored against the corpus's truth the way
the tests score it (a listed frame within one frame of a cut finds it; listed frames at flashes
are counted apart; inside fades and dissolves neither right nor wrong), on the half the
decision was tuned on and on the half kept apart, in both systems."""
import os
import re
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS = ("scene_corpus", "scene_corpus_held", "scene_corpus_pal", "scene_corpus_held_pal")


def half_of(name):
    return "held apart" if "_held" in name else "tuning"


def corpus_files(build, data_dir, log):
    """The corpus files: the test set-up's in BUILD/testdata, else made into data_dir."""
    found = {}
    for name in CORPUS:
        for folder in (os.path.join(build, "testdata"), data_dir):
            dv, truth = (os.path.join(folder, name + ext) for ext in (".dv", ".truth"))
            if os.path.isfile(dv) and os.path.isfile(truth):
                found[name] = (dv, truth)
                break
    if len(found) < len(CORPUS):
        log("scene corpus: making it with ffmpeg ...")
        subprocess.run(["python3", os.path.join(ROOT, "tests", "data", "scene_corpus.py"),
                        data_dir, os.path.join(ROOT, "tests", "data", "real")], check=True)
        for name in CORPUS:
            found[name] = tuple(os.path.join(data_dir, name + ext) for ext in (".dv", ".truth"))
    return found


def read_truth(path):
    cuts, flashes, gradual = [], [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "cut":
                cuts.append(int(words[1]))
            elif words[0] == "flash":
                first = int(words[1])
                flashes.append((first, first + int(words[2])))
            elif words[0] == "gradual":
                gradual.append((int(words[1]) - 1, int(words[2]) + 1))
    return cuts, flashes, gradual


def score(listed, truth):
    cuts, flashes, gradual = truth
    hit = set()
    false = at_flash = 0
    for n in listed:
        if n == 0:
            continue
        near = [c for c in cuts if abs(n - c) <= 1]
        if near:
            hit.update(near)
        elif any(a <= n <= b for a, b in flashes):
            at_flash += 1
        elif not any(a <= n <= b for a, b in gradual):
            false += 1
    recall = len(hit) / len(cuts)
    precision = len(hit) / (len(hit) + false) if hit or false else 1.0
    f1 = 2 * recall * precision / (recall + precision) if recall + precision else 0.0
    return {"listed": len([n for n in listed if n != 0]), "found": len(hit), "cuts": len(cuts),
            "false": false, "at_flashes": at_flash, "recall": round(recall, 3),
            "precision": round(precision, 3), "f1": round(f1, 3)}


def ours(measure_bin, path, sensitivity):
    out = subprocess.run([measure_bin, "scenelist", path, str(sensitivity)], check=True,
                         capture_output=True, text=True).stdout
    return [int(x) for x in out.split()]


def scdet(path, threshold=10):
    """Frames scdet flags (it sets lavfi.scd.time on them)."""
    out = subprocess.run(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", path,
         "-vf", f"scdet=threshold={threshold},metadata=mode=print:file=-", "-f", "null", "-"],
        check=True, capture_output=True, text=True).stdout
    listed, frame = [], None
    for line in out.splitlines():
        m = re.match(r"frame:(\d+)", line)
        if m:
            frame = int(m.group(1))
        elif line.startswith("lavfi.scd.time") and frame is not None:
            listed.append(frame)
    return listed


def run(build, bin_dir, data_dir, log):
    measure_bin = os.path.join(bin_dir, "tavdv_measure")
    results = []
    for name, (dv, truth_path) in corpus_files(build, data_dir, log).items():
        truth = read_truth(truth_path)
        log(f"scene corpus {name}: ours at sensitivities 1-10, scdet ...")
        for sensitivity in range(1, 11):
            results.append(dict(score(ours(measure_bin, dv, sensitivity), truth), file=name,
                                half=half_of(name), side=f"ours, sensitivity {sensitivity}"))
        results.append(dict(score(scdet(dv), truth), file=name, half=half_of(name),
                            side="ffmpeg scdet threshold=10"))
    return results


def table(results):
    head = ["file", "half", "detector", "listed", "cuts found", "false", "at flashes", "recall",
            "precision", "F1"]
    rows = [[r["file"], r.get("half", half_of(r["file"])), r["side"], str(r["listed"]), f"{r['found']}/{r['cuts']}", str(r["false"]),
             str(r["at_flashes"]), f"{r['recall']:.3f}", f"{r['precision']:.3f}",
             f"{r['f1']:.3f}"] for r in results]
    widths = [max(len(x) for x in col) for col in zip(head, *rows)]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    out = [line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)
