#!/usr/bin/env python3
"""Line and branch coverage of one reader from `llvm-cov export -format=text`.

    fuzz_coverage_report.py <target> <export.json> <root> <details.txt> <entry>...

An entry is a source file relative to the repository root, optionally followed by ":" and a
regular expression: then only the functions whose (mangled) names match it count, for files that
hold a reader beside code that no input reaches by design. Prints one summary line
"<target> <lines covered> <lines> <branches covered> <branches> <functions covered> <functions>"
and writes the unreached functions, lines and branch directions to the details file.
"""
import json
import os
import re
import subprocess
import sys


def line_stats(segments):
    """Line number -> count of the lines llvm-cov counts as mapped, as its line view does."""
    stats = {}
    if not segments:
        return stats
    # segment: [line, column, count, has count, region entry, gap region]
    starts_region = lambda s: s[3] and s[4] and not s[5]
    wrapped = None
    i = 0
    for line in range(segments[0][0], segments[-1][0] + 1):
        starting = []
        while i < len(segments) and segments[i][0] == line:
            starting.append(segments[i])
            i += 1
        entries = [s for s in starting if starts_region(s)]
        skipped = bool(starting) and not starting[0][3] and starting[0][4]
        if not skipped and ((wrapped is not None and wrapped[3]) or entries):
            count = wrapped[2] if wrapped is not None else 0
            stats[line] = max([count] + [s[2] for s in entries])
        if starting:
            wrapped = starting[-1]
    return stats


def ranges(lines):
    out = []
    for line in sorted(lines):
        if out and out[-1][1] == line - 1:
            out[-1][1] = line
        else:
            out.append([line, line])
    return ", ".join(str(a) if a == b else f"{a}-{b}" for a, b in out)


def demangle(names):
    if not names:
        return {}
    result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return dict(zip(names, result.stdout.splitlines()))


def main():
    target, export_path, root, details_path = sys.argv[1:5]
    entries = []
    for entry in sys.argv[5:]:
        path, _, pattern = entry.partition(":")
        entries.append((os.path.normpath(f"{root}/{path}"), re.compile(pattern) if pattern else None))
    with open(export_path) as f:
        data = json.load(f)["data"][0]
    # Sources compiled through the compiler cache are named relative to the build folder.
    files = {os.path.normpath(f["filename"]): f for f in data["files"]}
    functions = data["functions"]
    for fn in functions:
        fn["filenames"] = [os.path.normpath(n) for n in fn["filenames"]]

    totals = [0, 0, 0, 0, 0, 0]
    report = []
    for path, pattern in entries:
        if path not in files:
            report.append(f"{path[len(root) + 1:]}: not built into the target")
            continue
        record = files[path]
        spans = []  # the line spans of the counted functions
        unreached = []
        counted = 0
        seen = set()
        for fn in functions:
            if path not in fn["filenames"] or (pattern and not pattern.search(fn["name"])):
                continue
            regions = [r for r in fn["regions"] if fn["filenames"][r[5]] == path and r[7] == 0]
            if not regions:
                continue
            span = (min(r[0] for r in regions), max(r[2] for r in regions))
            if span in seen:  # one template's instantiations share their lines
                continue
            seen.add(span)
            spans.append(span)
            counted += 1
            if fn["count"] == 0:
                unreached.append((span[0], fn["name"]))
        inside = (lambda line: any(a <= line <= b for a, b in spans)) if pattern else (lambda line: True)
        lines = {l: c for l, c in line_stats(record["segments"]).items() if inside(l)}
        missed_lines = [l for l, c in lines.items() if c == 0]
        branches = [b for b in record["branches"] if inside(b[0])]
        missed_branches = []
        covered_branches = 0
        for b in sorted(branches, key=lambda b: (b[0], b[1])):
            covered_branches += (b[4] > 0) + (b[5] > 0)
            if b[4] == 0 or b[5] == 0:
                never = "neither way" if b[4] == 0 and b[5] == 0 else ("never true" if b[4] == 0 else "never false")
                missed_branches.append(f"{b[0]}:{b[1]} {never}")
        stats = [len(lines) - len(missed_lines), len(lines), covered_branches, 2 * len(branches),
                 counted - len(unreached), counted]
        totals = [a + b for a, b in zip(totals, stats)]
        name = path[len(root) + 1:]
        report.append(f"{name}: lines {stats[0]}/{stats[1]}, branches {stats[2]}/{stats[3]}, "
                      f"functions {stats[4]}/{stats[5]}" + (f" (functions matching {pattern.pattern})" if pattern else ""))
        names = demangle([n for _, n in unreached])
        for line, n in sorted(unreached):
            report.append(f"  unreached function {name}:{line} {names.get(n, n)}")
        if missed_lines:
            report.append(f"  unreached lines {ranges(missed_lines)}")
        for b in missed_branches:
            report.append(f"  branch {name}:{b}")
    with open(details_path, "w") as f:
        f.write("\n".join(report) + "\n")
    print(target, *totals)


if __name__ == "__main__":
    main()
