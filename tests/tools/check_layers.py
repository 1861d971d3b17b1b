#!/usr/bin/env python3
"""The layering check: every library links only libraries of the layers below it, and every
#include in src/ points into the including library itself or into a library that it links (directly
or through the libraries it links), which then lies below it. Inside the game world's library the
rooms of src/ruvarero/ listed in ROOMS include no other room.

    check_layers.py SRC_DIR LIBRARIES_FILE

LIBRARIES_FILE is written by CMake at configure time (kes_write_library_graph in
cmake/KesHelpers.cmake), one library a line: "target|folder below src|direct library dependencies
separated by ;". LAYERS below says which layer each library stands in, from the bottom up. The one
header a library may use without linking its library is listed in UNLINKED_HEADERS (graphicslib and
modellib read the schema's numbers in kstables/GameIds.h, a header of enumerations only).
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

# Headers of a lower library that a library may include without linking it: folder -> headers.
UNLINKED_HEADERS = {
    "graphicslib": {"kstables/GameIds.h"},
    "modellib": {"kstables/GameIds.h"},
}

# Rooms of one library that include no other room of it: folder of the room -> the library's folder.
ROOMS = {
    "ruvarero/walking": "ruvarero",
}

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

    # What a library links, directly or through the libraries it links.
    linked = {}

    def closure(target):
        if target not in linked:
            linked[target] = set()
            for dep in libraries[target][1]:
                if dep in libraries:
                    linked[target] |= {dep} | closure(dep)
        return linked[target]

    # The library of a file: the library whose folder is the longest prefix of the file's path.
    folders_longest_first = sorted(target_of, key=len, reverse=True)

    def owner(relpath):
        for folder in folders_longest_first:
            if relpath.startswith(folder + "/"):
                return target_of[folder]
        return None

    # The room of a file inside its library: the first folder below the library's own folder.
    def room_of(relpath):
        folder = folder_of[owner(relpath)]
        rest = relpath[len(folder) + 1:]
        return folder + "/" + rest.split("/")[0] if "/" in rest else None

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
                    found_rel = os.path.relpath(found, src)
                    there = owner(found_rel)
                    if there is None:
                        continue
                    if there == here:
                        room = room_of(rel)
                        other = room_of(found_rel)
                        if room in ROOMS and other != room:
                            problems.append(
                                f"src/{rel}:{number}: includes \"{name_included}\" of src/{other or folder_of[there]}, "
                                f"from the room src/{room}, which includes no other room of src/{ROOMS[room]}")
                        continue
                    if layer(there) >= layer(here):
                        direction = "up" if layer(there) > layer(here) else "across"
                        problems.append(
                            f"src/{rel}:{number}: includes \"{name_included}\" of {there} (layer {layer(there)}), "
                            f"{direction} from {here} (layer {layer(here)}): a library includes only its own "
                            "headers and those of lower layers")
                    elif there not in closure(here) and found_rel not in UNLINKED_HEADERS.get(folder_of[here], ()):
                        problems.append(
                            f"src/{rel}:{number}: includes \"{name_included}\" of {there}, which {here} does not "
                            "link: a library includes only the headers of the libraries it links")

    if files == 0:
        problems.append(f"no source file found under {src}")
    for p in problems:
        print("layering: " + p)
    if problems:
        print(f"layering: {len(problems)} problem(s); the layers are listed in {__file__}")
        return 1
    print(f"layering: {len(libraries)} libraries in {len(LAYERS)} layers, {includes} includes of "
          f"{files} files, all pointing down into linked libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
