#!/usr/bin/env python3
"""The player beside the viewers people use: every measure as a median of alternating runs, one
line per measure with the ratio last. Called by bench/run, which builds the programs, installs the
other viewers and starts the X server; see there for the options."""

import argparse
import glob
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TESTDATA = os.environ.get("KORVELIN_TESTDATA", "")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def testdata(relative):
    path = os.path.join(TESTDATA, relative)
    return path if os.path.exists(path) else None


def median(values):
    return statistics.median(values) if values else None


def fmt_seconds(value):
    return "  -   " if value is None else f"{value:6.3f}"


def ratio(ours, theirs):
    return "-" if ours is None or not theirs else f"{ours / theirs:.2f}"


def picture_written(path):
    return os.path.exists(path) and os.path.getsize(path) > 0


# ---- First picture: start, load, one 800 x 600 frame off screen, a PNG, exit ----

def write_vrml_grids(path, grids=10, quads=160):
    """A VRML 97 file of `grids` wavy grids of quads x quads quads side by side, facing the file's
    viewer, each a shape of its own with creaseAngle 1 and no normals, so that the importer computes
    them (about 13 MB at the defaults)."""
    with open(path, "w") as out:
        out.write("#VRML V2.0 utf8\n")
        for grid in range(grids):
            out.write(f"Transform {{ translation {grid * 1.1:.1f} 0 0 children Shape {{\n"
                      " appearance Appearance { material Material { diffuseColor 0.7 0.7 0.66 } }\n"
                      " geometry IndexedFaceSet { creaseAngle 1 coord Coordinate { point [\n")
            step = 1.0 / quads
            for j in range(quads + 1):
                out.write("".join(f"{i * step:.5f} {j * step:.5f} "
                                  f"{0.05 * math.sin(0.3 * i + grid) * math.cos(0.2 * j):.5f},\n"
                                  for i in range(quads + 1)))
            out.write(" ] } coordIndex [\n")
            for j in range(quads):
                row = j * (quads + 1)
                out.write("".join(f"{row + i} {row + i + 1} {row + quads + 2 + i} {row + quads + 1 + i} -1,\n"
                                  for i in range(quads)))
            out.write(" ] } } }\n")


def first_picture_commands(build, model, png):
    return {
        "ours": [os.path.join(build, "bench/firstpicture/korvelin-firstpicture"), model, png, "800", "600"],
        "view3dscene": ["view3dscene", model, "--screenshot", "0", png, "--geometry", "800x600"],
        "f3d": ["f3d", "--output=" + png, "--resolution=800,600", model],
    }


# The file types each other viewer reads; files of other types are ours alone.
PEER_READS = {"view3dscene": (".wrl", ".3ds"), "f3d": (".wrl", ".3ds")}


def reads(peer, model):
    return os.path.splitext(model)[1].lower() in PEER_READS.get(peer, ())


# What a viewer says when it wrote a picture of an empty scene because it could not read the file.
NOT_READ = ("Error while loading", "Unrecognized file", "failed to load", "No file loaded")


def time_run(command, png, timeout=120):
    if os.path.exists(png):
        os.remove(png)
    start = time.monotonic()
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    elapsed = time.monotonic() - start
    said = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0 or not picture_written(png) or any(text in said for text in NOT_READ):
        return None
    return elapsed


def measure_first_picture(build, files, runs, work):
    for model in files:
        png = os.path.join(work, "picture.png")
        commands = first_picture_commands(build, model, png)
        times = {name: [] for name in commands}
        failed = {name for name in commands if name != "ours" and not reads(name, model)}
        for _ in range(runs):
            for name, command in commands.items():
                if name in failed:
                    continue
                elapsed = time_run(command, png)
                if elapsed is None:
                    failed.add(name)
                else:
                    times[name].append(elapsed)
        ours = median(times["ours"]) if "ours" not in failed else None
        peers = {name: median(times[name]) for name in commands if name != "ours" and name not in failed}
        fastest = min(peers.values()) if peers else None
        peer_text = "  ".join(f"{name} {fmt_seconds(peers.get(name))} s" for name in ("view3dscene", "f3d"))
        print(f"first picture  {os.path.basename(model):28s} ours {fmt_seconds(ours)} s  {peer_text}  "
              f"ratio {ratio(ours, fastest)}", flush=True)


# ---- Import and frame time: programs that alternate both sides themselves ----

def run_program(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for line in result.stdout.splitlines():
        print(line, flush=True)
    if result.returncode != 0 and result.stderr.strip():
        print("  " + result.stderr.strip().splitlines()[-1], flush=True)


# ---- Idle cost and memory: a program showing the file under the X server, left alone ----

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def peak_resident_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return None


def idle_and_memory_run(command, settle, window, cwd, prepare=None):
    """CPU share of one core over the window after the settle time, and the peak resident memory.
    prepare(pid), when given, runs after the settle time and before the window."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd,
                               start_new_session=True)
    try:
        time.sleep(settle)
        if process.poll() is not None:
            return None, None
        if prepare:
            if not prepare(process.pid):
                return None, None
            time.sleep(1.0)
        before = cpu_seconds(process.pid)
        time.sleep(window)
        if process.poll() is not None:
            return None, None
        share = (cpu_seconds(process.pid) - before) / window * 100.0
        return share, peak_resident_mb(process.pid)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


def measure_idle_and_memory(build, files, runs, settle, window, work):
    player = os.path.join(build, "player/korvelin-player")
    for model in files:
        commands = {
            "ours": [player, model],
            "view3dscene": ["view3dscene", model, "--geometry", "1280x720"],
            "f3d": ["f3d", "--resolution=1280,720", model],
        }
        commands = {name: command for name, command in commands.items() if name == "ours" or reads(name, model)}
        idle = {name: [] for name in commands}
        memory = {name: [] for name in commands}
        for _ in range(runs):
            for name, command in commands.items():
                share, peak = idle_and_memory_run(command, settle, window, work)
                if share is not None:
                    idle[name].append(share)
                    memory[name].append(peak)
        name = os.path.basename(model)
        percent = lambda name: "  -  " if not idle.get(name) else f"{median(idle[name]):5.1f}"
        megabytes = lambda name: "  -  " if not memory.get(name) else f"{median(memory[name]):5.0f}"
        ours_idle = median(idle["ours"])
        print(f"idle           {name:28s} ours {percent('ours')} %  view3dscene {percent('view3dscene')} %"
              f"  f3d {percent('f3d')} %  ratio to the 2 % target "
              f"{'-' if ours_idle is None else f'{ours_idle / 2.0:.2f}'}", flush=True)
        print(f"memory         {name:28s} ours {megabytes('ours')} MB  view3dscene "
              f"{megabytes('view3dscene')} MB  f3d {megabytes('f3d')} MB  ratio "
              f"{ratio(median(memory['ours']), median(memory.get('view3dscene', [])))}", flush=True)


def switch_reflections_on(pid):
    """Switches the player's reflections on as a user does: the view's context menu, its third entry
    ("Spiegelungen"). False when the player's window cannot be found or xdotool is missing."""
    if not shutil.which("xdotool"):
        return False
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=30)
    windows = found.stdout.split()
    if not windows:
        return False
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", windows[0]], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=30).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    try:
        x = int(values["X"]) + int(values["WIDTH"]) // 2
        y = int(values["Y"]) + int(values["HEIGHT"]) // 2
    except (KeyError, ValueError):
        return False
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], check=False, timeout=30)
    time.sleep(1.0)
    subprocess.run(["xdotool", "key", "Down", "Down", "Down", "Return"], check=False, timeout=30)
    return True


def measure_animated(build, sample, runs, settle, window, work):
    """CPU share of the player showing the sample while its wind wheel turns (a frame every frame
    cycle), over a fixed wall time, without and with reflections (switched on in the context menu).
    No other viewer reads the project: the target is the yardstick."""
    player = os.path.join(build, "player/korvelin-player")
    for label, prepare in (("", None), (" reflections", switch_reflections_on)):
        shares = []
        for _ in range(runs):
            share, _ = idle_and_memory_run([player, sample], settle, window, work, prepare)
            if share is not None:
                shares.append(share)
        ours = median(shares)
        text = "  -  " if ours is None else f"{ours:5.1f}"
        name = os.path.basename(sample) + label
        print(f"animated       {name:28s} ours {text} % of a core over {window:.0f} s"
              f"  ratio to the 25 % target {'-' if ours is None else f'{ours / 25.0:.2f}'}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sample", default="")
    parser.add_argument("--only", default="first,import,frame,idle,animated")
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--window", type=float, default=5.0)
    parser.add_argument("--animated-window", type=float, default=10.0)
    args = parser.parse_args()
    only = set(args.only.split(","))
    runs = max(args.runs, 1)
    work = tempfile.mkdtemp(prefix="korvelin-bench-")
    try:
        castle = testdata("vrml97/demo/castle/old/vrml_2/castle.wrl")
        teapot = testdata("vrml97/demo/vrml_2/teapot.wrl")
        sample = args.sample if args.sample and os.path.exists(args.sample) else None
        if "first" in only:
            # Shapes without normals, which the importer computes by their crease angle.
            grids = os.path.join(work, "grids160.wrl")
            write_vrml_grids(grids)
            files = [f for f in (castle, teapot, testdata("3ds/fels.3ds"), testdata("x/Testwuson.X"), grids, sample)
                     if f]
            measure_first_picture(args.build, files, runs, work)
        if "import" in only:
            generated = os.path.join(work, "generated")
            os.makedirs(generated)
            importbench = os.path.join(args.build, "bench/import/korvelin-importbench")
            subprocess.run([importbench, "generate", generated], check=True)
            files = sorted(glob.glob(os.path.join(TESTDATA, "3ds", "*.[3]*"))) + \
                sorted(glob.glob(os.path.join(TESTDATA, "x", "*.[xX]")))
            files = [f for f in files if os.path.getsize(f) > 0 and "malformed" not in f]
            files += sorted(glob.glob(os.path.join(generated, "*")))
            run_program([importbench, "-n", str(runs)] + files)
            # A first load with the pictures the file names, decoded into textures.
            textured = [f for f in (testdata("3ds/test1.3ds"), testdata("3ds/cube_with_diffuse_texture.3DS"),
                                    testdata("x/test.x")) if f]
            if textured:
                run_program([importbench, "--first-load", "-n", str(runs)] + textured)
        if "frame" in only:
            framebench = os.path.join(args.build, "bench/frame/korvelin-framebench")
            scenes = [f for f in (castle, sample) if f] + ["generated"]
            run_program([framebench, "-n", str(runs)] + scenes)
        if "idle" in only:
            # The main sample animates (a wind wheel turns); the pavilion beside it stands still.
            still = os.path.join(os.path.dirname(sample), "Pavillon.qrb") if sample else None
            files = [f for f in (castle, sample, still) if f and os.path.exists(f)]
            measure_idle_and_memory(args.build, files, runs, args.settle, args.window, work)
        if "animated" in only and sample:
            measure_animated(args.build, sample, runs, args.settle, args.animated_window, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
