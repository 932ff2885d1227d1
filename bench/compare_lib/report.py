"""The table and the JSON document of a comparison."""
import json


def _rate(fig):
    r = fig["per_second"]
    return f"{r['median']:.0f} [{r['min']:.0f}–{r['max']:.0f}]"


def _mib(kib):
    return "—" if not kib else f"{kib / 1024:.0f}"


def _side(result, side):
    entry = result[side]
    return _rate(entry) if "seconds" in entry else entry["status"]


def _ratio(result):
    ratio = result.get("ratio")
    if ratio is None:
        return "n/a"
    target = result.get("target")
    if target is None:
        return f"{ratio:.2f}"
    return f"{ratio:.2f} ({'met' if ratio >= target else 'missed'} ≥{target:.2g})"


def _rss(result, side):
    entry = result.get(side) or {}
    if "peak_rss_kib" in entry:
        return _mib(entry["peak_rss_kib"])
    return "n/a"


def table(doc):
    head = ["task", "file", "ours, /s", "peer", "peer, /s", "ratio (target)",
            "RSS MiB ours", "peer", "tavdv host"]
    lines = []
    for r in doc["rows"]:
        host = r["host"]
        host_text = _mib(host["peak_rss_kib"]) if "peak_rss_kib" in host else host["status"]
        lines.append([r["task"], r["file"], _side(r, "ours"), r["peer_name"], _side(r, "peer"),
                      _ratio(r), _rss(r, "ours"), _rss(r, "peer"), host_text])
    widths = [max([len(h)] + [len(line[i]) for line in lines]) for i, h in enumerate(head)]

    def fmt(cells):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"

    out = [fmt(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [fmt(line) for line in lines]
    return "\n".join(out)


def machine_text(doc):
    m = doc["machine"]
    load = f"load average {m['load_average_before'][0]} before, {m['load_average'][0]} after"
    return (f"{m['cpu_model']}, nproc {m['nproc']}, {m['kernel']}, {load}; {m['ffmpeg']}; "
            f"OpenCV {m['opencv']}; {doc['runs']} runs a figure; files of {doc['seconds']} s "
            f"({'--quick' if doc['quick'] else 'full run'})")


def to_json(doc):
    return json.dumps(doc, indent=2, ensure_ascii=False)
