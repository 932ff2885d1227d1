"""The Google Benchmark executables of bench/ (bench/*_bench.cpp, one each), run in the same
session: each benchmark's rate (items per second, else runs per second), with the targets that
have one."""
import glob
import json
import os
import subprocess

# Targets on a benchmark's items per second, by a part of its name.
TARGETS = {"CompareFrames": 50000.0}


def _run(exe, extra, min_time, log):
    argv = [exe, f"--benchmark_min_time={min_time}", "--benchmark_format=json"] + extra
    try:
        proc = subprocess.run(argv, capture_output=True, text=True, timeout=900)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    if proc.returncode != 0:
        lines = proc.stderr.strip().splitlines()
        return None, lines[-1] if lines else f"exit code {proc.returncode}"
    try:
        return json.loads(proc.stdout).get("benchmarks", []), None
    except json.JSONDecodeError:
        return None, "no JSON output"


def run_all(source_dir, bin_dir, files, quick, log):
    """files: [{"--file=": path, ...}], one run of each executable per set of the flags it
    takes (labelled by the DV files they name).
    Returns a list of {bench, file, name, per_second, unit, target} and of failures."""
    results, problems = [], []
    min_time = 0.05 if quick else 0.5
    for source in sorted(glob.glob(os.path.join(source_dir, "*_bench.cpp"))):
        name = os.path.splitext(os.path.basename(source))[0]
        exe = os.path.join(bin_dir, name)
        if not os.access(exe, os.X_OK):
            problems.append({"bench": name, "status": "n/a (not built)"})
            continue
        with open(source, errors="replace") as f:
            text = f.read()
        # The flags naming bench files that this executable takes (--file=, --film=, ...).
        runs = []
        for flags in files:
            taken = {flag: value for flag, value in flags.items() if f'"{flag}' in text}
            label = ", ".join(sorted({os.path.basename(v).split(".")[0] for v in taken.values()
                                      if v.endswith(".dv")}))
            if taken and label not in [r[0] for r in runs]:
                runs.append((label, [flag + value for flag, value in taken.items()]))
        if not runs:
            runs = [("its own data", [])]
        for label, extra in runs:
            log(f"Google Benchmark {name} ({label}) ...")
            benchmarks, error = _run(exe, extra, min_time, log)
            if error:
                problems.append({"bench": name, "file": label, "status": f"failed ({error})"})
                continue
            for b in benchmarks:
                if b.get("run_type") == "aggregate":
                    continue
                rate = b.get("items_per_second")
                unit = "items/s"
                if rate is None and b.get("real_time"):
                    scale = {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1.0}[b.get("time_unit", "ns")]
                    rate, unit = scale / b["real_time"], "runs/s"
                target = next((t for key, t in TARGETS.items() if key in b["name"]), None)
                results.append({"bench": name, "file": label, "name": b["name"],
                                "per_second": rate, "unit": unit, "target": target})
    return results, problems


def table(results, problems):
    head = ["benchmark", "file", "rate", "target"]
    lines = []
    for r in results:
        target = "—"
        if r["target"] is not None:
            met = "met" if r["per_second"] >= r["target"] else "missed"
            target = f"{met} ≥{r['target']:.0f}"
        lines.append([f"{r['bench']}: {r['name']}", r["file"],
                      f"{r['per_second']:.0f} {r['unit']}", target])
    for p in problems:
        lines.append([p["bench"], p.get("file", ""), p["status"], ""])
    if not lines:
        return "(no Google Benchmark executables)"
    widths = [max([len(h)] + [len(line[i]) for line in lines]) for i, h in enumerate(head)]

    def fmt(cells):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"

    return "\n".join([fmt(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] +
                     [fmt(line) for line in lines])
