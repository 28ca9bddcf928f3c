#!/usr/bin/env python3
"""Trims a fuzz corpus to the inputs its reader needs: each input is replayed alone in the coverage
build, the reader's covered lines and branch directions are collected, and a greedy weighted set
cover keeps the inputs that reach all of them at the least replay time (measured in the sanitized
test build, where the corpus is replayed). Inputs named regression-* always stay. Called by
`scripts/fuzz trim`.

usage: fuzz_trim.py <coverage program> <replay program> <corpus> <jobs> <source>...
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile


def covered(program, sources, path, work):
    """The reader's lines and branch directions that the input reaches."""
    name = os.path.basename(path)
    raw = os.path.join(work, name + ".profraw")
    data = os.path.join(work, name + ".profdata")
    subprocess.run([program, path], env=dict(os.environ, LLVM_PROFILE_FILE=raw),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["llvm-profdata-14", "merge", "-sparse", "-o", data, raw], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lcov = subprocess.run(["llvm-cov-14", "export", "-format=lcov", "-instr-profile=" + data, program] + sources,
                          check=True, capture_output=True, text=True).stdout
    os.remove(raw)
    os.remove(data)
    reached = set()
    source = ""
    for line in lcov.splitlines():
        if line.startswith("SF:"):
            source = line[3:]
        elif line.startswith("DA:"):
            number, count = line[3:].split(",")[:2]
            if int(count) > 0:
                reached.add(("L", source, number))
        elif line.startswith("BRDA:"):
            number, block, branch, taken = line[5:].split(",")
            if taken not in ("-", "0"):
                reached.add(("B", source, number, block, branch))
    return reached


def replay_times(program, corpus):
    """Seconds each input takes in the replay program (its own list of the slowest inputs)."""
    files = [f for f in os.listdir(corpus) if os.path.isfile(os.path.join(corpus, f))]
    out = subprocess.run([program, corpus], env=dict(os.environ, KORVELIN_REPLAY_SLOWEST=str(len(files))),
                         capture_output=True, text=True)
    times = {}
    for line in (out.stdout + out.stderr).splitlines():
        match = re.match(r"\s*([0-9.]+) s\s+(.*)$", line)
        if match:
            times[os.path.basename(match.group(2))] = float(match.group(1))
    return times


def main():
    program, replay, corpus, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    sources = sys.argv[5:]
    files = sorted(f for f in os.listdir(corpus) if os.path.isfile(os.path.join(corpus, f)))
    times = replay_times(replay, corpus)
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        reached = dict(zip(files, pool.map(lambda f: covered(program, sources, os.path.join(corpus, f), work),
                                           files)))
    # Every input costs at least a little, so that the cover never takes a free extra input.
    cost = {f: max(times.get(f, 0.05), 0.001) for f in files}
    keep = [f for f in files if f.startswith("regression-")]
    left = set().union(*reached.values()) if reached else set()
    for f in keep:
        left -= reached[f]
    candidates = set(files) - set(keep)
    while left:
        best = max(candidates, key=lambda f: (len(reached[f] & left) / cost[f], -cost[f]))
        gain = reached[best] & left
        if not gain:
            break
        keep.append(best)
        left -= gain
        candidates.discard(best)
    for f in candidates:
        os.remove(os.path.join(corpus, f))
    print("%s: %d of %d inputs kept, replay %.1f s of %.1f s (test build, one run)" % (
        os.path.basename(corpus), len(keep), len(files), sum(cost[f] for f in keep), sum(cost[f] for f in files)))


if __name__ == "__main__":
    main()
