#!/usr/bin/env python3
"""The layering check: every #include in src/ points into the including library itself or into a
library of a layer below it, and every library links only libraries of the layers below it.

    check_layers.py SRC_DIR LIBRARIES_FILE

LIBRARIES_FILE is written by CMake at configure time (kes_write_library_graph in
cmake/KesHelpers.cmake), one library a line: "target|folder below src|direct library dependencies
separated by ;". LAYERS below says which layer each library stands in, from the bottom up. A library
may use a header of a lower layer without linking it (graphicslib and modellib read the schema's
numbers in kstables/GameIds.h, a header of enumerations only).
"""
import os
import re
import sys

# The layers from the bottom up; a library links only libraries of lower layers. Libraries of one
# layer are independent of each other. Folders are relative to src/.
LAYERS = [
    ["platform", "ext/platforms/shared/spine"],  # the operating system; the skeleton runtime
    ["baselib"],  # files, containers, strings, logging
    ["datastruct"],  # the object database and project files
    ["kstables"],  # the game schema
    ["graphicslib"],  # the renderer, pictures, particles
    ["kscommon", "modellib", "mmedialib"],  # fonts, tweens, animations; 3D models; sound and movies
    ["guilib", "kscommon/scripting", "ruvarero"],  # the GUI toolkit; the Lua core; the game world
    ["ruvarero/scripting"],  # the player's script commands
    ["ruvarero/control"],  # the game control, console, commands and devices
    ["ruvarero/main"],  # start-up, main loop and window
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_libraries(path):
    libraries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            target, folder, deps = line.split("|")
            libraries[target] = (folder, [d for d in deps.split(";") if d])
    return libraries


def main():
    if len(sys.argv) != 3:
        print("usage: check_layers.py SRC_DIR LIBRARIES_FILE", file=sys.stderr)
        return 2
    src = os.path.realpath(sys.argv[1])
    libraries = read_libraries(sys.argv[2])
    problems = []

    layer_of_folder = {}
    for index, folders in enumerate(LAYERS):
        for folder in folders:
            layer_of_folder[folder] = index
    folder_of = {target: folder for target, (folder, _) in libraries.items()}
    target_of = {folder: target for target, folder in folder_of.items()}
    for target, folder in sorted(folder_of.items()):
        if folder not in layer_of_folder:
            problems.append(f"{target} (src/{folder}) stands in no layer: give it one in {os.path.basename(__file__)}")
    for folder in layer_of_folder:
        if folder not in target_of:
            problems.append(f"the layer table names src/{folder}, which is no library")
    if problems:
        for p in problems:
            print("layering: " + p)
        return 1

    def layer(target):
        return layer_of_folder[folder_of[target]]

    # The link graph runs downwards only.
    for target, (folder, deps) in sorted(libraries.items()):
        for dep in deps:
            if dep in libraries and layer(dep) >= layer(target):
                problems.append(f"{target} (layer {layer(target)}) links {dep} (layer {layer(dep)}), "
                                "which is not below it")

    # The library of a file: the library whose folder is the longest prefix of the file's path.
    folders_longest_first = sorted(target_of, key=len, reverse=True)

    def owner(relpath):
        for folder in folders_longest_first:
            if relpath.startswith(folder + "/"):
                return target_of[folder]
        return None

    files = 0
    includes = 0
    for root, dirs, names in os.walk(src):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src)
            here = owner(rel)
            if here is None:
                problems.append(f"src/{rel} lies in no library's folder")
                continue
            files += 1
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    quote, name_included = m.groups()
                    candidates = [os.path.join(src, name_included)]
                    if quote == '"':
                        candidates.insert(0, os.path.join(root, name_included))
                    found = next((os.path.normpath(c) for c in candidates if os.path.isfile(c)), None)
                    if found is None or not found.startswith(src + os.sep):
                        continue  # a system or third-party header
                    includes += 1
                    there = owner(os.path.relpath(found, src))
                    if there is None or there == here or layer(there) < layer(here):
                        continue
                    direction = "up" if layer(there) > layer(here) else "across"
                    problems.append(
                        f"src/{rel}:{number}: includes \"{name_included}\" of {there} (layer {layer(there)}), "
                        f"{direction} from {here} (layer {layer(here)}): a library includes only its own "
                        "headers and those of lower layers")

    if files == 0:
        problems.append(f"no source file found under {src}")
    for p in problems:
        print("layering: " + p)
    if problems:
        print(f"layering: {len(problems)} problem(s); the layers are listed in {__file__}")
        return 1
    print(f"layering: {len(libraries)} libraries in {len(LAYERS)} layers, {includes} includes of "
          f"{files} files, all pointing down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
