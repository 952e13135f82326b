#!/usr/bin/env python3
"""Writes docs/benchmarks.md and its two pictures from the results of
scripts/run-bench.sh.

Timed results are the JSON files the benchmark programs write with
--rounds (see bench/bench_util.h): the time per operation of every
"<group>/<workload>" and implementation in each round, and on peers the
"target" (the ratio peer / ZOUT to reach). A ratio is taken per round, from
the two times of that round, and the report gives the median and the
quartiles of those ratios; a target is met when the lower quartile meets it.
Memory results are lines "<workload>|<implementation>|<kB before>|<kB peak>",
with "|<input bytes>|<target>" after them for a workload that reads an
input: its growth as a multiple of the input's size is then reported, and
ZOUT's meets the target when it is at most that.

The report opens with the run (commit, date, machine, method), a picture of
every row that has a target (ratio ÷ target, so that 1 is the target) and a
table of headline rows; then a table per facility (a group's name up to
" vs ", so that the heap's programs against each allocator share one), and a
picture of the time per operation against the thread count of the rows
named "..., N threads". Profiling notes stay in bench/notes.md: the report
names the missed rows that have a note there. Headings "## peer: <workload>"
of the notes say how the peers of a workload are written (idiomatically or
tuned) and are printed under their table.

Needs matplotlib (Debian's python3-matplotlib) for the pictures.
"""
import argparse
import datetime
import fnmatch
import json
import os
import re
import subprocess

ZOUT = "ZOUT"
PEER = "peer: "  # heading of a note on how a workload's peers are written

# The rows a user decides by: (group, workload, peer) as shell wildcards; the
# first row that matches each is shown, and a pattern that matches nothing
# is left out.
HEADLINES = [
    ("strings", "build+copy+destroy medium", "std::string"),
    ("strings", "compare long", "std::string"),
    ("strings", "append a short piece*", "std::string"),
    ("btree", "insert 10^6 String keys", "std::map"),
    ("btree", "find 10^6 String keys", "std::map"),
    ("dict", "case-insensitive lookup, present key, 10^5", "std::map*"),
    ("stack", "push 10^6 String", "std::vector"),
    ("heap", "alloc+free 10^6 objects*random order", "*glibc*"),
    ("heap vs mimalloc", "alloc+free 10^6 objects*random order", "*mimalloc*"),
    ("heap", "alloc+free*, 8 threads", "*glibc*"),
    ("heap", "build+destroy*strings*, 8 threads", "*glibc*"),
    ("ini", "load a 1 MB file*", "GKeyFile"),
    ("zoini", "set one key in a 1 MB file*", "git config*"),
]

THREADS = re.compile(r"^(.*?),? (\d+) threads?(.*)$")


def fmt_time(ns):
    if ns is None:
        return "–"
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.2f µs" % (ns / 1e3)
    if ns >= 10:
        return "%.1f ns" % ns
    return "%.2f ns" % ns


def quantile(values, q):
    """Linear interpolation between the order statistics."""
    v = sorted(values)
    if not v:
        return None
    x = (len(v) - 1) * q
    lo = int(x)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (x - lo)


def facility(group):
    return group.split(" vs ")[0]


def load_timed(results):
    """{group: {workload: {impl: {"ns": {round: per op}, "target": t or None}}}},
    in the order the programs register their benchmarks."""
    groups = {}
    for name in sorted(os.listdir(results)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(results, name)) as f:
            data = json.load(f)
        for w in data["workloads"]:
            group, workload = w["name"].split("/", 1)
            entry = groups.setdefault(group, {}).setdefault(workload, {})
            for impl in w["impls"]:
                entry[impl] = {"ns": {}, "target": None, "error": None}
        for r in data["runs"]:
            group, workload = r["workload"].split("/", 1)
            e = groups[group][workload][r["impl"]]
            if "error" in r:
                e["error"] = r["error"]
                continue
            e["ns"][r["round"]] = r["ns"]
            if "target" in r:
                e["target"] = r["target"]
    return groups


class Row:
    """One comparison: a peer against ZOUT on one workload of one group."""

    def __init__(self, group, workload, impl, peer, zout):
        self.group, self.workload, self.impl = group, workload, impl
        self.target = peer["target"]
        self.error = peer["error"] or (zout["error"] if zout else "no ZOUT side")
        ratios = []
        if zout:
            ratios = [peer["ns"][k] / zout["ns"][k] for k in peer["ns"] if k in zout["ns"] and zout["ns"][k] > 0]
        self.med, self.q1, self.q3 = (quantile(ratios, q) for q in (0.5, 0.25, 0.75))
        self.peer_ns = quantile(peer["ns"].values(), 0.5)
        self.zout_ns = quantile(zout["ns"].values(), 0.5) if zout else None
        self.met = self.med is not None and self.target is not None and self.q1 >= self.target

    def missed(self):
        return self.target is not None and (self.error or not self.met)

    def verdict(self):
        if self.error:
            return "failed: %s" % self.error
        if self.med is None:
            return "–"
        v = ""
        if self.target is not None:
            v = "met" if self.met else ("**missed**" if self.med < self.target else "**missed** (lower quartile)")
        if self.q1 < 0.9 * self.med or self.q3 > 1.1 * self.med:
            v = (v + ", wide").lstrip(", ")
        return v

    def ratio_text(self):
        return "%.2f×" % self.med if self.med is not None else "–"

    def quartiles_text(self):
        return "%.2f–%.2f" % (self.q1, self.q3) if self.med is not None else ""

    def target_text(self):
        return "≥ %.1f×" % self.target if self.target is not None else "report"


def all_rows(groups):
    rows = []
    for group, workloads in groups.items():
        for workload, impls in workloads.items():
            for impl, r in impls.items():
                if impl != ZOUT:
                    rows.append(Row(group, workload, impl, r, impls.get(ZOUT)))
    return rows


def load_memory(results, inputs):
    """The memory rows by workload and implementation; inputs takes each
    workload's (input bytes, target)."""
    rows = {}
    for name in sorted(os.listdir(results)):
        if not name.endswith(".txt"):
            continue
        with open(os.path.join(results, name)) as f:
            for line in f:
                parts = line.strip().split("|")
                if len(parts) not in (4, 6):
                    continue
                workload, impl, before, peak = parts[:4]
                rows.setdefault(workload, {})[impl] = (int(before), int(peak))
                if len(parts) == 6:
                    inputs[workload] = (int(parts[4]), float(parts[5]))
    return rows


def input_multiple(growth_kb, inp):
    return growth_kb * 1024.0 / inp[0]


def memory_met(growth_kb, inp):
    return input_multiple(growth_kb, inp) <= inp[1]


def load_notes(path):
    notes = {}
    if not path or not os.path.exists(path):
        return notes
    current = None
    with open(path) as f:
        for line in f:
            m = re.match(r"^## (.+?)\s*$", line)
            if m:
                current = m.group(1)
                notes[current] = []
            elif current is not None:
                notes[current].append(line.rstrip("\n"))
    return {k: "\n".join(v).strip() for k, v in notes.items()}


def note_for(notes, workload, kind=""):
    for pattern, text in notes.items():
        if not pattern.startswith(kind) or (not kind and pattern.startswith(PEER)):
            continue
        if fnmatch.fnmatchcase(workload, pattern[len(kind):].replace("[", "[[]")):
            return pattern, text
    return None, None


def cache_value(cache, key):
    if cache and os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return line.split("=", 1)[1].strip()
    return None


def compile_flags(cache, target_dir):
    """The optimisation and code-layout flags a target was compiled with, as the
    build wrote them (its CMakeFiles/<target>.dir/flags.make under the build)."""
    if not cache:
        return None
    try:
        with open(os.path.join(os.path.dirname(cache), target_dir, "flags.make")) as f:
            for line in f:
                if line.startswith("CXX_FLAGS = "):
                    flags = line.split("=", 1)[1].split()
                    return " ".join(x for x in flags if x.startswith(("-O", "-DNDEBUG", "-falign", "-march")))
    except OSError:
        pass
    return None


def build_text(cache):
    library = compile_flags(cache, "CMakeFiles/zout_objects.dir")
    bench = compile_flags(cache, "bench/CMakeFiles/bench_strings.dir")
    kind = "CMake %s" % (cache_value(cache, "CMAKE_BUILD_TYPE") or "?")
    if library == bench:
        return "library and benchmarks built alike, %s, `%s`" % (kind, library or "?")
    return "%s, the library with `%s`, the benchmark programs with `%s`" % (kind, library or "?", bench or "?")


def compiler(cache):
    cxx = cache_value(cache, "CMAKE_CXX_COMPILER")
    try:
        out = subprocess.run([cxx or "c++", "--version"], capture_output=True, text=True).stdout
        return out.splitlines()[0].strip()
    except (OSError, IndexError):
        return "unknown"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def run_times(results):
    """The first and the last time a result file was written, in UTC."""
    stamps = [os.path.getmtime(os.path.join(results, n)) for n in os.listdir(results)]
    if not stamps:
        return None, None
    return (datetime.datetime.fromtimestamp(t, datetime.timezone.utc) for t in (min(stamps), max(stamps)))


def pyplot():
    import matplotlib

    matplotlib.use("Agg")
    matplotlib.rcParams["svg.hashsalt"] = "zout"  # the same run gives the same file
    matplotlib.rcParams["font.size"] = 8
    matplotlib.rcParams["svg.fonttype"] = "none"  # text stays text: a smaller file
    import matplotlib.pyplot as plt

    return plt


def save(fig, path):
    fig.savefig(path, format="svg", bbox_inches="tight", metadata={"Date": None})


def ratio_picture(rows, path):
    """Each target row's median ratio ÷ target, with its quartiles, by facility."""
    plt = pyplot()
    shown = [r for r in rows if r.target is not None and r.med is not None]  # never empty
    order = []
    for r in shown:
        if facility(r.group) not in order:
            order.append(facility(r.group))
    lines = []  # (label, row) top to bottom, with a heading line per facility
    for fac in order:
        lines.append((fac, None))
        for r in shown:
            if facility(r.group) == fac:
                peer = r.impl if r.group == fac else "%s (%s)" % (r.impl, r.group)
                lines.append(("%s — %s, target %.1f×" % (r.workload, peer, r.target), r))
    fig, ax = plt.subplots(figsize=(8.5, 0.17 * len(lines) + 0.8))
    for y, (label, r) in enumerate(lines):
        if r is None:
            continue
        colour = "#2a7d2a" if r.met else "#c0392b"
        lo, hi = r.q1 / r.target, r.q3 / r.target
        ax.plot([lo, hi], [y, y], color=colour, linewidth=1.2)
        ax.plot([r.med / r.target], [y], "o", color=colour, markersize=3)
    ax.axvline(1.0, color="black", linewidth=0.8)
    ax.set_xscale("log")
    lo = min(r.q1 / r.target for r in shown)
    hi = max(r.q3 / r.target for r in shown)
    ticks = [2.0 ** k for k in range(-8, 16) if lo / 2 <= 2.0 ** k <= hi * 2]
    ax.set_xticks(ticks)
    ax.set_xticklabels(["%g" % t for t in ticks])
    ax.xaxis.set_minor_locator(plt.NullLocator())
    ax.set_yticks(range(len(lines)))
    ax.set_yticklabels([label for label, _ in lines])
    for tick, (_, r) in zip(ax.get_yticklabels(), lines):
        if r is None:
            tick.set_fontweight("bold")
            tick.set_fontsize(9)
    ax.set_ylim(len(lines) - 0.5, -0.5)
    ax.set_xlabel("median ratio peer ÷ ZOUT over the target (dot), with the quartiles (bar); "
                  "1 is the target, green met, red missed")
    ax.grid(axis="x", which="both", color="#dddddd", linewidth=0.5)
    save(fig, path)
    plt.close(fig)


def scaling_series(groups):
    """{base workload: {impl: {threads: median ns}}} of the rows "..., N threads",
    ZOUT's time the median of its times in every program that has the row."""
    series = {}
    for group, workloads in groups.items():
        for workload, impls in workloads.items():
            m = THREADS.match(workload)
            if not m:
                continue
            base, n = m.group(1) + m.group(3), int(m.group(2))
            for impl, r in impls.items():
                t = quantile(r["ns"].values(), 0.5)
                if t is not None:
                    series.setdefault(base, {}).setdefault(impl, {}).setdefault(n, []).append(t)
    out = {}
    for base, impls in series.items():
        counts = {n for points in impls.values() for n in points}
        if len(counts) < 2:
            continue  # one thread count is no line
        out[base] = {impl: {n: quantile(ts, 0.5) for n, ts in points.items()} for impl, points in impls.items()}
    return out


def scaling_picture(series, path):
    plt = pyplot()
    fig, axes = plt.subplots(1, len(series), figsize=(4.2 * len(series), 3.4), squeeze=False)
    for ax, (base, impls) in zip(axes[0], series.items()):
        for impl, points in sorted(impls.items(), key=lambda kv: (kv[0] != ZOUT, kv[0])):
            xs = sorted(points)
            ax.plot(xs, [points[x] for x in xs], marker="o", markersize=3,
                    linewidth=2.0 if impl == ZOUT else 1.0, label=impl)
            ax.set_xticks(xs)
        ax.set_title(base, fontsize=8)
        ax.set_xlabel("threads")
        ax.set_ylabel("time per operation, ns")
        ax.set_ylim(bottom=0)
        ax.grid(color="#dddddd", linewidth=0.5)
        ax.legend(fontsize=7)
    save(fig, path)
    plt.close(fig)


def table(w, rows, first_column):
    w("| %s | peer | ZOUT | peer time | peer ÷ ZOUT, median | quartiles | target | |" % first_column)
    w("|---|---|---:|---:|---:|---:|---:|---|")
    last = None
    for r, label in rows:
        w("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
            label if label != last else "", r.impl, fmt_time(r.zout_ns), fmt_time(r.peer_ns),
            r.ratio_text(), r.quartiles_text(), r.target_text(), r.verdict()))
        last = label
    w("")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--results", required=True)
    ap.add_argument("--cache")
    ap.add_argument("--notes")
    ap.add_argument("--commit", default="unknown")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    groups = load_timed(a.results)
    rows = all_rows(groups)
    inputs = {}
    memory = load_memory(a.results, inputs)
    notes = load_notes(a.notes)
    out_dir = os.path.dirname(os.path.abspath(a.out))
    stem = os.path.splitext(os.path.basename(a.out))[0]
    os.makedirs(out_dir, exist_ok=True)

    out = []
    w = out.append
    rounds = max((len(r["ns"]) for ws in groups.values() for imps in ws.values() for r in imps.values()),
                 default=0)
    start, end = run_times(a.results)
    when = "%s, %s–%s UTC" % (start.date().isoformat(), start.strftime("%H:%M"), end.strftime("%H:%M")) if start \
        else datetime.date.today().isoformat()
    w("# Benchmarks")
    w("")
    w("**Run**: commit %s, %s; written by `bash scripts/run-bench.sh` (`bench/report.py`), not by hand.  " % (
        a.commit, when))
    w("**Machine**: %d cores (%s), shared with other work while it ran; %s.  " % (
        os.cpu_count() or 0, cpu_model(),
        "%d programs at a time, each on a core of its own, the threaded ones alone" % a.jobs if a.jobs > 1
        else "one program at a time"))
    w("**Method**: %d rounds, each running every benchmark once with ZOUT and its peers back to back; "
      "ratio = peer time ÷ ZOUT time of a round (above 1: ZOUT is faster), its median and quartiles "
      "over the rounds; a target is met when the lower quartile reaches it; %s; %s." % (
          rounds, build_text(a.cache), compiler(a.cache)))
    w("")

    targets = [r for r in rows if r.target is not None]
    if any(r.med is not None for r in targets):
        ratios_svg = stem + "-ratios.svg"
        ratio_picture(rows, os.path.join(out_dir, ratios_svg))
        w("![Every row with a target: its median ratio over the target, with the quartiles](%s)" % ratios_svg)
        w("")
    w("%d of the %d rows with a target meet it (lower quartile at or above the target)." % (
        sum(1 for r in targets if r.met), len(targets)))
    w("")

    w("## Headline ratios")
    w("")
    picked = []
    for g, wl, peer in HEADLINES:
        for r in rows:
            if fnmatch.fnmatchcase(r.group, g) and fnmatch.fnmatchcase(r.workload, wl) \
                    and fnmatch.fnmatchcase(r.impl, peer) and r not in picked:
                picked.append(r)
                break
    table(w, [(r, "%s: %s" % (facility(r.group), r.workload)) for r in picked], "workload")
    w("The times are each side's median time per operation over the rounds. The ratio is the median "
      "of the ratios of the rounds, each taken from two times measured back to back under the same "
      "load, so it can differ from the ratio of the two median times beside it, which may come from "
      "different rounds; a row whose quartiles lie more than 10 % from its median is marked \"wide\".")
    w("")

    series = scaling_series(groups)
    if series:
        scaling_svg = stem + "-threads.svg"
        scaling_picture(series, os.path.join(out_dir, scaling_svg))
        w("## Threads")
        w("")
        w("Time per operation (median over the rounds) against the number of threads, for ZOUT and "
          "each peer; a line that stays flat scales, one that rises slows down as threads are added. "
          "ZOUT's time is the median of its times in the programs that share the row.")
        w("")
        w("![Time per operation against threads](%s)" % scaling_svg)
        w("")

    facilities = []
    for g in groups:
        if facility(g) not in facilities:
            facilities.append(facility(g))
    for fac in facilities:
        w("## %s" % fac)
        w("")
        fac_rows = [r for r in rows if facility(r.group) == fac]
        ordered = []
        for r in fac_rows:
            if r.workload not in [x.workload for x in ordered]:
                ordered.extend(x for x in fac_rows if x.workload == r.workload)
        table(w, [(r, r.workload) for r in ordered], "workload")
        peers = {}
        for r in ordered:
            pattern, note = note_for(notes, r.workload, PEER)
            if note and r.workload not in peers.setdefault(pattern, []):
                peers[pattern].append(r.workload)
        for pattern, names in peers.items():
            w("**%s**, the peers: %s" % ("; ".join(names), notes[pattern]))
            w("")

    if memory:
        w("## peak resident memory")
        w("")
        w("Each case runs in a process of its own; \"growth\" is the peak resident size "
          "(ru_maxrss) less the resident size before the workload started. In a workload named "
          "\"resident after ...\" the \"peak\" is instead what the process still holds once the work is "
          "freed (resident pages less those freed lazily), and \"growth\" that less what it held before.")
        w("")
        w("A workload that reads an input gives the growth as a multiple of the input's size in "
          "the last column, and the most ZOUT's may be.")
        w("")
        w("| workload | implementation | growth | peak | growth ÷ ZOUT's | growth per item or ÷ input |")
        w("|---|---|---:|---:|---:|---:|")
        for workload, impls in memory.items():
            z = impls.get(ZOUT)
            first = True
            for impl, (before, peak) in impls.items():
                growth = peak - before
                rel = "%.2f" % (growth / (z[1] - z[0])) if z and z[1] > z[0] else "–"
                # "10^6 ..." and "10^6-entry ..." workloads hold 10^6 items.
                items = 10 ** int(workload[3]) if re.match(r"^10\^\d[ -]", workload) else None
                last = "%.0f bytes" % (growth * 1024.0 / items) if items else ""
                if workload in inputs:
                    last = "%.2f× the input" % input_multiple(growth, inputs[workload])
                    if impl == ZOUT:
                        met = memory_met(growth, inputs[workload])
                        last += " (target ≤ %.1f×: %s)" % (inputs[workload][1], "met" if met else "**missed**")
                w("| %s | %s | %.1f MB | %.1f MB | %s | %s |" % (
                    workload if first else "", impl, growth / 1024.0, peak / 1024.0, rel, last))
                first = False
        w("")

    missed = []
    for r in rows:
        if r.missed() and (r.group, r.workload) not in missed:
            missed.append((r.group, r.workload))
    for workload, impls in memory.items():
        if workload in inputs and ZOUT in impls:
            before, peak = impls[ZOUT]
            if not memory_met(peak - before, inputs[workload]):
                missed.append(("peak resident memory", workload))
    if missed:
        w("## Targets missed in this run")
        w("")
        w("What profiling found for a row, and what was tried, is in [bench/notes.md](../bench/notes.md) "
          "under the heading that matches it.")
        w("")
        for group, workload in missed:
            pattern, _ = note_for(notes, workload)
            w("- %s / %s%s" % (group, workload, " (notes: \"%s\")" % pattern if pattern else " (no note yet)"))
        w("")

    with open(a.out, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
