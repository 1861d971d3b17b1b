#!/usr/bin/env python3
"""The build from a clone below a folder whose name the shell, regular expressions and file name
patterns read as more than letters: "C++ Odo's (old) [[new]] *? $games". The source tree, seen
through such a folder (a symbolic link to it), is configured into a build folder beside it with the
options of this build, and what the configuration computes is read back; nothing is built but three
demo assets.
- The configuration succeeds.
- Each source file below src/ is compiled once, into the library of the nearest folder that has a
  CMakeLists.txt of its own (a sub-library's files are left out of its parent's library); the
  scripting core's files get LuaJIT's headers. Every file that the build finds by its name (the
  sources below src/, the tests' *Test.cpp and fuzz targets, kestool's and the benchmarks' sources)
  is compiled, and nothing from a folder beside the clone's whose name the folder's "*" and "?"
  would match as a pattern (one that holds sources of the same names).
- Every custom command in build.ninja hands its paths to the shell as whole words: read as
  /bin/sh reads a command line, each word that names a file in the scratch folder names it below
  the folder above, and nothing in the line is expanded by the shell (no unquoted "$", no pattern).
- Three asset commands run there and write their files: the demo's boat model (by Ninja, which does
  not configure again: the build's file patterns find what the configuration found), and its intro
  and ending cut-scenes, made with a temporary folder below the folder above too (their ffmpeg filter
  text names files of that folder).
- What CMake cannot take in a path (a ";", '"', "|", line break, "${" or "$(", and in the build
  folder's path a "#", "<" or ">") stops the configuration at once, with one line that names it and
  asks for another folder; nothing is made outside the build folder, and in it nothing but CMake's
  own cache. A backslash in the clone's path (which CMake reads as a "/") stops the Makefile's first
  step with one such line.
Arguments: cmake, the source folder and this build's options for cmake (-DNAME=VALUE...).
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

FOLDER = "C++ Odo's (old) [[new]] *? $games"
# Beside it, a folder that FOLDER's "*" and "?" match when read as a pattern, with a source of each
# kind the build looks for by name.
DECOY = FOLDER.replace("*", "").replace("?", "x")
DECOY_SOURCES = ["src/baselib/Decoy.cpp", "tests/baselib/DecoyTest.cpp", "tests/fuzz/DecoyFuzz.cpp",
                 "tests/mmedialib/gl/DecoyTest.cpp", "tools/kestool/Decoy.cpp", "bench/decoy.cpp"]
# What CMake cannot take in a path: (the folder's name, whether it holds the clone or only the build
# folder, how the message names what it holds).
REFUSED = [
    ("a;b", "clone", "';'"),
    ('a"b', "clone", "'\"'"),
    ("a|b", "clone", "'|'"),
    ("a\nb", "clone", "a line break"),
    ("a${b}", "clone", "'${'"),
    ("a$(b)", "clone", "'$('"),
    ("a;b", "build", "';'"),
    ("a#b", "build", "'#'"),
    ("a<b", "build", "'<'"),
    ("a>b", "build", "'>'"),
]

failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what + (": " + detail if detail else ""))
        print("FAIL: " + what + (": " + detail if detail else ""))


class Operator(str):
    """A control or redirection operator of a command line (&&, ;, |, (, >, ...)."""


def shell_words(text):
    """The words of a command line as a POSIX shell reads them, before it runs anything: quotes and
    backslashes taken away, operators as Operator words. Raises ValueError on an open quote and on
    anything the shell would expand or match (an unquoted or double-quoted "$" or "`", an unquoted
    "*", "?" or "[")."""
    words = []
    word = None
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in " \t\n":
            if word is not None:
                words.append(word)
                word = None
            i += 1
        elif c == "\\":
            if i + 1 >= n:
                raise ValueError("the line ends in a backslash")
            word = (word or "") + ("" if text[i + 1] == "\n" else text[i + 1])
            i += 2
        elif c == "'":
            end = text.find("'", i + 1)
            if end < 0:
                raise ValueError("a single quote is not closed")
            word = (word or "") + text[i + 1 : end]
            i = end + 1
        elif c == '"':
            i += 1
            part = ""
            while True:
                if i >= n:
                    raise ValueError("a double quote is not closed")
                d = text[i]
                if d == '"':
                    i += 1
                    break
                if d == "\\" and i + 1 < n and text[i + 1] in '$`"\\\n':
                    part += "" if text[i + 1] == "\n" else text[i + 1]
                    i += 2
                    continue
                if d in "$`":
                    raise ValueError("the shell expands %r inside double quotes at %d" % (d, i))
                part += d
                i += 1
            word = (word or "") + part
        elif c in "$`":
            raise ValueError("the shell expands %r at %d" % (c, i))
        elif c in "*?[":
            raise ValueError("the shell matches the pattern %r at %d against file names" % (c, i))
        elif c in "&|;()<>":
            if word is not None:
                words.append(word)
                word = None
            op = text[i : i + 2] if text[i : i + 2] in ("&&", "||", ";;", ">>", "<<") else c
            words.append(Operator(op))
            i += len(op)
        elif c == "#" and word is None:
            break
        else:
            word = (word or "") + c
            i += 1
    if word is not None:
        words.append(word)
    return words


def ninja_custom_commands(path):
    """(outputs, command) of every custom command of build.ninja, the command as the shell gets it."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    # Joined continuation lines; "$$", "$ " and "$:" are Ninja's escapes of "$", " " and ":".
    lines = text.replace("$\n", "").split("\n")
    commands = []
    outputs = None
    for line in lines:
        if line.startswith("build "):
            head = line.split(": ", 1)
            outputs = head[0][len("build ") :] if len(head) == 2 and head[1].startswith("CUSTOM_COMMAND") else None
        elif outputs is not None and line.startswith("  COMMAND = "):
            command = line[len("  COMMAND = ") :]
            unescaped, i = "", 0
            while i < len(command):
                if command[i] == "$" and i + 1 < len(command):
                    unescaped += command[i + 1]
                    i += 2
                else:
                    unescaped += command[i]
                    i += 1
            commands.append((outputs, unescaped))
        elif not line.startswith("  "):
            outputs = None
    return commands


def files_below(folder):
    """Every file and folder below FOLDER, by its path relative to FOLDER."""
    found = set()
    for top, dirs, files in os.walk(folder):
        found |= {os.path.relpath(os.path.join(top, name), folder) for name in dirs + files}
    return found


def sources_by_name(source):
    """The files below SOURCE that the build finds by their names, relative to SOURCE: every .cpp
    below src/, every *Test.cpp below tests/, the fuzz targets tests/fuzz/*Fuzz.cpp and the .cpp
    files of bench/ and tools/kestool/. Listed by their names here, with no pattern on the path."""
    found = []
    for top, dirs, files in os.walk(source):
        rel = os.path.relpath(top, source)
        for name in files:
            if ((rel == "src" or rel.startswith("src/")) and name.endswith(".cpp")
                    or (rel == "tests" or rel.startswith("tests/")) and name.endswith("Test.cpp")
                    or rel == "tests/fuzz" and name.endswith("Fuzz.cpp")
                    or rel in ("bench", "tools/kestool") and name.endswith(".cpp")):
                found.append(os.path.join(rel, name))
    return sorted(found)


# What CMake makes in a build folder before it reads the top CMakeLists.txt.
CMAKE_OWN = {".", "CMakeCache.txt", "CMakeFiles", "CMakeFiles/cmake.check_cache", "CMakeFiles/pkgRedirects"}


def refusals(cmake, source, box):
    """Each path of REFUSED configured: one line names what it holds, and nothing is made."""
    for i, (name, where, said) in enumerate(REFUSED):
        place = os.path.join(box, "refused-%d" % i)
        odd = os.path.join(place, name)
        os.makedirs(odd)
        clone = os.path.join(odd if where == "clone" else place, "kes")
        build = os.path.join(odd, "build")
        os.symlink(source, clone)
        before = files_below(place)
        run = subprocess.run([cmake, "-S", clone, "-B", build, "-G", "Ninja"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, errors="replace")
        what = "a %s below %r" % ("clone" if where == "clone" else "build folder", name)
        advice = "move the checkout to a folder" if where == "clone" else "move the build folder"
        lines = [line for line in run.stdout.splitlines() if "CMake cannot take" in line]
        check("%s: the configuration stops (exit %d) with one line naming %s and asking to %s" % (
              what, run.returncode, said, advice),
              run.returncode != 0 and len(lines) == 1 and ("holds %s," % said) in lines[0] and advice in lines[0],
              "\n" + run.stdout[-3000:])
        made = files_below(place) - before
        in_build = os.path.relpath(build, place)
        outside = sorted(p for p in made if p != in_build and not p.startswith(in_build + "/"))
        check("%s: nothing is made outside the build folder" % what, not outside, "made %s" % outside)
        extra = sorted({os.path.relpath(os.path.join(place, p), build) for p in made} - CMAKE_OWN - {".."})
        extra = [p for p in extra if not p.startswith("../")]
        check("%s: nothing but CMake's own cache is made in the build folder" % what, not extra, "made %s" % extra[:10])


def makefile_refusal(source, box):
    """The Makefile below a folder whose name holds a backslash stops its first step with one line."""
    clone = os.path.join(box, "a\\b", "kes")
    os.makedirs(os.path.join(clone, "scripts"))
    shutil.copy(os.path.join(source, "Makefile"), clone)
    ran = os.path.join(box, "install-deps-ran")
    with open(os.path.join(clone, "scripts", "install-deps.sh"), "w") as f:
        f.write('touch "$KES_DEPS_RAN"\n')
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    env["KES_DEPS_RAN"] = ran
    run = subprocess.run([shutil.which("make") or "make", "-C", clone, "deps"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors="replace")
    lines = [line for line in run.stdout.splitlines() if "holds a '\\'" in line]
    check("make deps below 'a\\b' stops (exit %d) with one line naming the '\\' and asking to move the "
          "checkout, before installing anything" % run.returncode,
          run.returncode != 0 and len(lines) == 1 and "move the checkout" in lines[0] and not os.path.exists(ran),
          "\n" + run.stdout[-2000:])


def main(argv):
    cmake, source, options = argv[1], argv[2], argv[3:]
    source = os.path.realpath(source)
    box = tempfile.mkdtemp(prefix="kes-build-paths-")
    root = os.path.join(box, FOLDER)
    clone = os.path.join(root, "kes")
    build = os.path.join(root, "build")
    try:
        refusals(cmake, source, box)
        makefile_refusal(source, box)

        os.makedirs(root)
        os.symlink(source, clone)
        for rel in DECOY_SOURCES:
            decoy = os.path.join(box, DECOY, "kes", rel)
            os.makedirs(os.path.dirname(decoy), exist_ok=True)
            with open(decoy, "w") as f:
                f.write("#error compiled from the folder beside the clone's\n")
        configure = subprocess.run([cmake, "-S", clone, "-B", build, "-G", "Ninja"] + options,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        errors = configure.stdout.find("CMake Error")
        check("the configuration below %r succeeds (exit %d)" % (FOLDER, configure.returncode),
              configure.returncode == 0, "\n" + configure.stdout[max(errors, 0) :][:3000])
        if configure.returncode != 0:
            return 1

        # Every file the build finds by its name is compiled, from the clone and from nowhere else.
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            compiled = {e["file"] for e in json.load(f)}
        missing = [rel for rel in sources_by_name(source) if os.path.join(clone, rel) not in compiled]
        check("every source the build finds by its name is compiled (%d are not)" % len(missing), not missing,
              "\n  " + "\n  ".join(missing[:10]))
        elsewhere = sorted(f for f in compiled if not f.startswith(clone + "/") and not f.startswith(build + "/"))
        check("every compiled file lies in the clone or the build folder (%d do not)" % len(elsewhere),
              not elsewhere, "\n  " + "\n  ".join(elsewhere[:10]))

        # Each file below src/ once, in the library of its folder.
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            entries = json.load(f)
        src = os.path.join(clone, "src") + "/"
        objects = {}
        for e in entries:
            if not e["file"].startswith(src):
                continue
            words = shlex.split(e["command"])
            obj = words[words.index("-o") + 1] if "-o" in words else ""
            objects.setdefault(e["file"][len(src) :], []).append((obj, words))
        check("the sources below src/ are compiled", len(objects) > 100, "%d files" % len(objects))
        luajit = ""
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("LUAJIT_INCLUDE_DIRS:"):
                    luajit = line.split("=", 1)[1].strip().split(";")[0]
        check("LuaJIT's include folder is known", bool(luajit))
        misplaced, without_luajit = [], []
        for rel, objs in sorted(objects.items()):
            folder = os.path.dirname(rel)
            while folder and not os.path.exists(os.path.join(src, folder, "CMakeLists.txt")):
                folder = os.path.dirname(folder)
            in_src = [o for o, _ in objs if o.startswith("src/")]
            if len(in_src) != 1 or not in_src[0].startswith("src/%s/CMakeFiles/" % folder):
                misplaced.append("src/%s -> %s" % (rel, in_src))
            if folder == "kscommon/scripting":
                for obj, words in objs:
                    dirs = {w[2:] for w in words if w.startswith("-I")}
                    dirs |= {words[i + 1] for i, w in enumerate(words[:-1]) if w in ("-I", "-isystem")}
                    if luajit not in dirs:
                        without_luajit.append(obj)
        check("each source below src/ is compiled once, into the library of its folder (%d are not)" % len(misplaced),
              not misplaced, "\n  " + "\n  ".join(misplaced[:10]))
        check("the scripting core's sources are compiled with LuaJIT's headers (%d are not)" % len(without_luajit),
              not without_luajit, "\n  " + "\n  ".join(without_luajit[:10]))

        # Every custom command's paths reach the shell's words whole.
        commands = ninja_custom_commands(os.path.join(build, "build.ninja"))
        check("build.ninja has the demo's asset commands", len(commands) >= 16, "%d custom commands" % len(commands))
        inside = box + "/"
        whole = root + "/"
        for outputs, command in commands:
            outputs = outputs.split(" ")[0]
            try:
                words = shell_words(command)
            except ValueError as error:
                check("the command of %s reads as the words it was given" % outputs, False,
                      "%s\n  %s" % (error, command))
                continue
            broken = [w for w in words if inside in w and whole not in w]
            ops = sorted({w for w in words if isinstance(w, Operator)} - {"&&"})
            check("the command of %s hands each path as one word" % outputs, not broken and not ops,
                  "words %s, operators %s\n  %s" % (broken, ops, command))

        # Three asset commands: the boat model built by Ninja, the cut-scenes by their commands
        # alone, as Ninja hands them to the shell (Ninja would first build kestool, which packs
        # them, and all it needs).
        ninja = shutil.which("ninja") or "ninja"
        tmp = os.path.join(root, "tmp")
        os.mkdir(tmp)
        env = dict(os.environ, TMPDIR=tmp)
        runs = [("games/demo/boat.obj", [ninja, "-C", build, "games/demo/boat.obj"])]
        for asset in ("games/demo/intro.ogv", "games/demo/ending.mkv"):
            command = subprocess.run([ninja, "-C", build, "-t", "commands", "-s", asset], stdout=subprocess.PIPE,
                                     text=True, errors="surrogateescape").stdout.strip()
            runs.append((asset, ["/bin/sh", "-c", command]))
        started = [(asset, argv, subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                                  text=True, errors="replace")) for asset, argv in runs]
        for asset, argv, process in started:
            output = process.communicate()[0]
            path = os.path.join(build, asset)
            written = os.path.getsize(path) if os.path.exists(path) else 0
            check("%s is written below %r (exit %d, %d bytes)" % (asset, FOLDER, process.returncode, written),
                  process.returncode == 0 and written > 0, "%s\n%s" % (argv, output[-2000:]))
            if argv[0] == ninja:
                check("Ninja makes %s without configuring again (the file patterns find what they found)" % asset,
                      "Re-running CMake" not in output, output[-2000:])
    finally:
        if os.path.islink(clone):
            os.unlink(clone)
        shutil.rmtree(box, ignore_errors=True)
    if not failures:
        print("build paths: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
