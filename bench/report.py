#!/usr/bin/env python3
"""Writes docs/benchmarks.md from the results of scripts/run-bench.sh.

Timed results are the JSON files the benchmark programs write with
--rounds (see bench/bench_util.h): the time per operation of every
"<group>/<workload>" and implementation in each round, and on peers the
"target" (the ratio peer / ZOUT to reach). A ratio is taken per round, from
the two times of that round, and the report gives the median and the
quartiles of those ratios; a target is met when the lower quartile meets it.
Memory results are lines "<workload>|<implementation>|<kB before>|<kB peak>".
bench/notes.md holds, under "## <workload>" headings, what profiling found
for a workload; a heading may hold shell wildcards ("find 10^* String keys")
and the first heading that matches a workload is its note. A note is printed
under its workload when a target is missed there, or when it says "always".
Headings "## peer: <workload>" say how the peers of a workload are written
(idiomatic rather than tuned, ...) and are always printed.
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


def fmt_time(ns):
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


def load_timed(results):
    """{group: {workload: {impl: {"ns": [per op, by round], "target": t or None}}}},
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


def pair_ratios(peer, zout):
    """peer time / ZOUT time of every round both sides ran in."""
    return [peer["ns"][k] / zout["ns"][k] for k in peer["ns"] if k in zout["ns"] and zout["ns"][k] > 0]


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
    memory = load_memory(a.results)
    notes = load_notes(a.notes)

    out = []
    w = out.append
    w("# Benchmarks")
    w("")
    rounds = max((len(r["ns"]) for ws in groups.values() for imps in ws.values() for r in imps.values()),
                 default=0)
    w("Written by `bash scripts/run-bench.sh`; do not edit by hand. Each program runs in %d rounds; "
      "a round runs every benchmark once, the workloads in a random order and ZOUT and its peers "
      "of a workload back to back, so that each round gives a pair of times measured under the "
      "same load. The ratio is peer time ÷ ZOUT time per round: above 1 means ZOUT is faster. "
      "The table gives the median time per operation, and the median and quartiles of the "
      "ratio over the rounds; a row whose quartiles lie more than 10 %% from the median is "
      "marked \"wide\". A target is the least ratio ZOUT aims at against that peer, and it is "
      "met when the lower quartile of the ratio meets it. A note \"the peers\" under a table says "
      "where a peer is written idiomatically rather than tuned, or tuned to do the same work as "
      "ZOUT." % rounds)
    w("")
    w("- Commit: %s, %s" % (a.commit, datetime.date.today().isoformat()))
    w("- Machine: %d cores (%s), shared with other work while it ran" % (os.cpu_count() or 0, cpu_model()))
    if a.jobs > 1:
        w("- Programs: %d at a time, each on a core of its own; those with threaded workloads alone" % a.jobs)
    w("- Build: CMake %s (%s), library and benchmarks alike; %s" % (
        cache_value(a.cache, "CMAKE_BUILD_TYPE") or "?",
        cache_value(a.cache, "CMAKE_CXX_FLAGS_RELEASE") or "?", compiler(a.cache)))
    w("")

    missed = []
    for group, workloads in groups.items():
        w("## %s" % group)
        w("")
        w("| workload | ZOUT | peer | peer time | peer ÷ ZOUT, median | quartiles | target | |")
        w("|---|---:|---|---:|---:|---:|---:|---|")
        for workload, impls in workloads.items():
            z = impls.get(ZOUT)
            zt = quantile(z["ns"].values(), 0.5) if z else None
            first = True
            workload_missed = False
            for impl, r in impls.items():
                if impl == ZOUT:
                    continue
                ratios = pair_ratios(r, z) if z else []
                med, q1, q3 = (quantile(ratios, q) for q in (0.5, 0.25, 0.75))
                t = r["target"]
                if r["error"] or (z and z["error"]):
                    verdict = "failed: %s" % (r["error"] or z["error"])
                    workload_missed = workload_missed or t is not None
                elif t is None or med is None:
                    verdict = ""
                elif q1 >= t:
                    verdict = "met"
                else:
                    verdict = "**missed**" if med < t else "**missed** (lower quartile)"
                    workload_missed = True
                if med is not None and (q1 < 0.9 * med or q3 > 1.1 * med):
                    verdict = (verdict + ", wide").lstrip(", ")
                pt = quantile(r["ns"].values(), 0.5)
                w("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    workload if first else "",
                    fmt_time(zt) if (zt is not None and first) else "",
                    impl, fmt_time(pt) if pt is not None else "–",
                    "%.2f×" % med if med is not None else "–",
                    "%.2f–%.2f" % (q1, q3) if med is not None else "",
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
        peers = {}
        for workload in workloads:
            pattern, note = note_for(notes, workload, PEER)
            if note:
                peers.setdefault(pattern, []).append(workload)
        for pattern, names in peers.items():
            w("**%s**, the peers: %s" % ("; ".join(names), notes[pattern]))
            w("")

    if memory:
        w("## peak resident memory")
        w("")
        w("Each case runs in a process of its own; \"growth\" is the peak resident size "
          "(ru_maxrss) less the resident size before the workload started.")
        w("")
        w("| workload | implementation | growth | peak | growth ÷ ZOUT's | growth per item |")
        w("|---|---|---:|---:|---:|---:|")
        for workload, impls in memory.items():
            z = impls.get(ZOUT)
            first = True
            for impl, (before, peak) in impls.items():
                growth = peak - before
                rel = "%.2f" % (growth / (z[1] - z[0])) if z and z[1] > z[0] else "–"
                # "10^6 ..." and "10^6-entry ..." workloads hold 10^6 items.
                items = 10 ** int(workload[3]) if re.match(r"^10\^\d[ -]", workload) else None
                w("| %s | %s | %.1f MB | %.1f MB | %s | %s |" % (
                    workload if first else "", impl, growth / 1024.0, peak / 1024.0, rel,
                    "%.0f bytes" % (growth * 1024.0 / items) if items else ""))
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
