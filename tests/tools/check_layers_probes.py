#!/usr/bin/env python3
"""Proves the layering check: on a copy of src/ it passes, and each forbidden kind of include or
link, added to the copy one at a time, makes it fail and name the file.

    check_layers_probes.py CHECK_SCRIPT SRC_DIR LIBRARIES_FILE
"""
import os
import shutil
import subprocess
import sys
import tempfile

# name, file written into the copy, its text, what the check must say
INCLUDE_PROBES = [
    ("an include up", "baselib/LayerProbe.cpp", '#include "datastruct/Kestrune.h"\n',
     'includes "datastruct/Kestrune.h" of kes_datastruct (layer 2), up from kes_baselib'),
    ("an include across", "modellib/LayerProbe.cpp", '#include "mmedialib/SoundBase.h"\n',
     'includes "mmedialib/SoundBase.h" of kes_mmedialib (layer 5), across from kes_modellib'),
    ("an include of a lower library that is not linked", "graphicslib/LayerProbe.cpp",
     '#include "kstables/Text.h"\n', 'includes "kstables/Text.h" of kes_kstables, which kes_graphicslib does not link'),
    ("a header file's include of a lower library that is not linked", "mmedialib/LayerProbe.h",
     '#include "kstables/GameIds.h"\n',
     'includes "kstables/GameIds.h" of kes_kstables, which kes_mmedialib does not link'),
    ("walking including another room", "ruvarero/walking/LayerProbe.cpp", '#include "ruvarero/world/Scene.h"\n',
     'from the room src/ruvarero/walking, which includes no other room of src/ruvarero'),
    ("walking including another room by a relative path", "ruvarero/walking/LayerProbe.cpp",
     '#include "../actions/Action.h"\n',
     'from the room src/ruvarero/walking, which includes no other room of src/ruvarero'),
    ("walking including a file of the library's own folder", "ruvarero/walking/LayerProbe.cpp",
     '#include "ruvarero/LayerProbeTop.h"\n', 'from the room src/ruvarero/walking'),
]

# name, (target, new dependency), what the check must say
LINK_PROBES = [
    ("a link up", ("kes_baselib", "kes_datastruct"), "kes_baselib (layer 1) links kes_datastruct (layer 2)"),
    ("a link across", ("kes_modellib", "kes_mmedialib"), "kes_modellib (layer 5) links kes_mmedialib (layer 5)"),
]


def run(check, src, libraries):
    result = subprocess.run([sys.executable, check, src, libraries], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    if len(sys.argv) != 4:
        print("usage: check_layers_probes.py CHECK_SCRIPT SRC_DIR LIBRARIES_FILE", file=sys.stderr)
        return 2
    check, src, libraries = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "src")
        shutil.copytree(src, copy, ignore=shutil.ignore_patterns("*.o", "*.a"))
        status, out = run(check, copy, libraries)
        if status != 0:
            print(out)
            print("FAIL: the check does not pass on the unchanged copy of src/")
            return 1

        # The file that the room probe reaches must exist for the include to be taken as ours.
        with open(os.path.join(copy, "ruvarero/LayerProbeTop.h"), "w", encoding="utf-8") as f:
            f.write("#pragma once\n")
        for name, relpath, text, expected in INCLUDE_PROBES:
            path = os.path.join(copy, relpath)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            status, out = run(check, copy, libraries)
            os.remove(path)
            where = f"src/{relpath}:1: "
            if status != 1 or where not in out or expected not in out:
                failures.append(f"{name}: expected exit 1 with '{where}...{expected}', got {status}:\n{out}")
            else:
                print(f"ok: {name} is refused")
        os.remove(os.path.join(copy, "ruvarero/LayerProbeTop.h"))

        with open(libraries, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for name, (target, dep), expected in LINK_PROBES:
            changed = []
            for line in lines:
                parts = line.split("|")
                if len(parts) == 3 and parts[0] == target:
                    parts[2] = ";".join([d for d in parts[2].split(";") if d] + [dep])
                changed.append("|".join(parts))
            probe = os.path.join(tmp, "libraries.txt")
            with open(probe, "w", encoding="utf-8") as f:
                f.write("\n".join(changed) + "\n")
            status, out = run(check, copy, probe)
            if status != 1 or expected not in out:
                failures.append(f"{name}: expected exit 1 with '{expected}', got {status}:\n{out}")
            else:
                print(f"ok: {name} is refused")

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
