#!/usr/bin/env python3
"""Writes docs/benchmarks.md from the results of scripts/run-bench.sh.

Timed results are Google Benchmark JSON files whose benchmarks are named
"<group>/<workload>|<implementation>", with the counters "ops" (operations
per iteration) and, on peers, "target" (the ratio peer / ZOUT to reach).
Memory results are lines "<workload>|<implementation>|<kB before>|<kB peak>".
bench/notes.md holds, under "## <workload>" headings, what profiling found
for a workload; a heading may hold shell wildcards ("find 10^* String keys")
and the first heading that matches a workload is its note. A note is printed
under its workload when a target is missed there, or when it says "always".
"""
import argparse
import datetime
import fnmatch
import json
import os
import re
import subprocess

ZOUT = "ZOUT"


def fmt_time(ns):
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.2f µs" % (ns / 1e3)
    if ns >= 10:
        return "%.1f ns" % ns
    return "%.2f ns" % ns


def to_ns(value, unit):
    return value * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]


def load_timed(results):
    """{group: {workload: {impl: {"ns": per op, "target": t or None}}}}, in file order."""
    groups = {}
    for name in sorted(os.listdir(results)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(results, name)) as f:
            data = json.load(f)
        # Repetitions run interleaved at random: rows follow the order in
        # which the program registers its benchmarks instead.
        listed = os.path.join(results, name[: -len(".json")] + ".list")
        if os.path.exists(listed):
            with open(listed) as f:
                rank = {line.strip(): i for i, line in enumerate(f)}
            data["benchmarks"].sort(key=lambda b: rank.get(b["run_name"], len(rank)))
        for b in data["benchmarks"]:
            if b.get("aggregate_name") != "median":
                continue
            full = b["run_name"]
            if full.endswith("/real_time"):
                full = full[: -len("/real_time")]
            if "|" not in full or "/" not in full:
                continue
            path, impl = full.rsplit("|", 1)
            group, workload = path.split("/", 1)
            ops = b.get("ops", 1.0) or 1.0
            ns = to_ns(b["real_time"], b["time_unit"]) / ops
            entry = groups.setdefault(group, {}).setdefault(workload, {})
            entry[impl] = {"ns": ns, "target": b.get("target")}
    return groups


def load_memory(results):
    rows = {}
    for name in sorted(os.listdir(results)):
        if not name.endswith(".txt"):
            continue
        with open(os.path.join(results, name)) as f:
            for line in f:
                parts = line.strip().split("|")
                if len(parts) != 4:
                    continue
                workload, impl, before, peak = parts
                rows.setdefault(workload, {})[impl] = (int(before), int(peak))
    return rows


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


def note_for(notes, workload):
    for pattern, text in notes.items():
        if fnmatch.fnmatchcase(workload, pattern.replace("[", "[[]")):
            return pattern, text
    return None, None


def compiler(cache):
    cxx = None
    if cache and os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    cxx = line.split("=", 1)[1].strip()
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--results", required=True)
    ap.add_argument("--cache")
    ap.add_argument("--notes")
    ap.add_argument("--reps", default="?")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    groups = load_timed(a.results)
    memory = load_memory(a.results)
    notes = load_notes(a.notes)

    out = []
    w = out.append
    w("# Benchmarks")
    w("")
    w("Written by `bash scripts/run-bench.sh`; do not edit by hand. Each time is the median, over "
      "%s repetitions, of the real time per operation; ZOUT and its peers run in the same "
      "process, their repetitions interleaved at random. The ratio is peer time ÷ ZOUT time: "
      "above 1 means ZOUT is faster. A target is the least ratio ZOUT aims at against that peer."
      % a.reps)
    w("")
    w("- Machine: %d cores (%s), %s" % (os.cpu_count() or 0, cpu_model(),
                                          datetime.date.today().isoformat()))
    w("- Compiler: %s, library and benchmarks at -O2" % compiler(a.cache))
    w("")

    missed = []
    for group, workloads in groups.items():
        w("## %s" % group)
        w("")
        w("| workload | ZOUT | peer | peer time | peer ÷ ZOUT | target | |")
        w("|---|---:|---|---:|---:|---:|---|")
        for workload, impls in workloads.items():
            z = impls.get(ZOUT)
            first = True
            workload_missed = False
            for impl, r in impls.items():
                if impl == ZOUT:
                    continue
                ratio = r["ns"] / z["ns"] if z and z["ns"] > 0 else None
                t = r["target"]
                if t is None or ratio is None:
                    verdict = ""
                elif ratio >= t:
                    verdict = "met"
                else:
                    verdict = "**missed**"
                    workload_missed = True
                w("| %s | %s | %s | %s | %s | %s | %s |" % (
                    workload if first else "",
                    fmt_time(z["ns"]) if (z and first) else "",
                    impl, fmt_time(r["ns"]),
                    "%.2f×" % ratio if ratio is not None else "–",
                    "≥ %.1f×" % t if t is not None else "report",
                    verdict))
                first = False
            if workload_missed:
                missed.append((group, workload))
        w("")
        # Workloads that share a note get it once, after the last of them.
        shown = {}
        for workload in workloads:
            pattern, note = note_for(notes, workload)
            if note and ((group, workload) in missed or note.startswith("always")):
                shown.setdefault(pattern, []).append(workload)
        for pattern, names in shown.items():
            note = notes[pattern]
            text = note[len("always"):].lstrip(" :\n") if note.startswith("always") else note
            w("**%s**: %s" % ("; ".join(names), text))
            w("")

    if memory:
        w("## peak resident memory")
        w("")
        w("Each case runs in a process of its own; \"growth\" is the peak resident size "
          "(ru_maxrss) less the resident size before the workload started.")
        w("")
        w("| workload | implementation | growth | peak | growth ÷ ZOUT's |")
        w("|---|---|---:|---:|---:|")
        for workload, impls in memory.items():
            z = impls.get(ZOUT)
            first = True
            for impl, (before, peak) in impls.items():
                growth = peak - before
                rel = "%.2f" % (growth / (z[1] - z[0])) if z and z[1] > z[0] else "–"
                w("| %s | %s | %.1f MB | %.1f MB | %s |" % (
                    workload if first else "", impl, growth / 1024.0, peak / 1024.0, rel))
                first = False
        w("")
        for workload in memory:
            _, note = note_for(notes, workload)
            if note:
                w("**%s**: %s" % (workload, note[len("always"):].lstrip(" :\n")
                                    if note.startswith("always") else note))
                w("")

    if missed:
        w("## targets missed in this run")
        w("")
        for group, workload in missed:
            w("- %s / %s%s" % (group, workload, "" if note_for(notes, workload)[1] else " (no note yet)"))
        w("")

    os.makedirs(os.path.dirname(os.path.abspath(a.out)), exist_ok=True)
    with open(a.out, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
