#!/usr/bin/env python3
"""Holds README.md, CONTRIBUTING.md and docs/*.md to the tree they describe:

- every `make TARGET` in their code names a target of the Makefile (its
  TARGETS list, or test-NAME for a test preset NAME or a prefix of presets
  NAME-*);
- every `cmake --preset NAME`, `cmake --build --preset NAME` and
  `ctest --preset NAME` names a preset of that kind in CMakePresets.json;
- every path into the tree's folders (bench/..., src/..., ...) is a file or
  folder of the tree, and every relative link a file, with its #anchor a
  heading there;
- every commit they cite is in the history of HEAD;
- every file name of a release that carries a version (bmove-1.2.0.tar.gz,
  libbmove.so.1.2.0, bmove_1.2.0-1.dsc) carries include/bmove.h's.

An upper-case word in a name (test-NAME, cmake/toolchains/ARCH-linux-gnu.cmake)
stands for any. Where the tree is no git checkout (a source release), the
commits are not checked, nor the paths into the folders a release leaves out;
it says so. Prints each fault on a line of its own with its file and line,
and exits 1 if there is one.

    check_docs.py SOURCE_DIR
"""

import glob
import json
import os
import re
import shlex
import subprocess
import sys

# Folders a source release leaves out (.gitattributes), beside those of the
# tree itself.
RELEASE_LEAVES_OUT = ("debian", ".ci")
PLACEHOLDER = re.compile(r"(?<![A-Za-z0-9])[A-Z][A-Z_]*(?![A-Za-z0-9])")
OPERATORS = {";", "&&", "||", "|", "(", ")", "&", "$(", "`"}


def doc_files(source):
    names = ["README.md", "CONTRIBUTING.md"] + sorted(
        os.path.relpath(p, source) for p in glob.glob(os.path.join(source, "docs", "*.md")))
    return [name for name in names if os.path.isfile(os.path.join(source, name))]


def make_targets(source):
    """The Makefile's TARGETS, as its goal check reads them."""
    with open(os.path.join(source, "Makefile")) as f:
        for line in f:
            match = re.match(r"TARGETS\s*:?=(.*)", line)
            if match:
                return set(match.group(1).split())
    sys.exit("check_docs.py: no TARGETS line in the Makefile")


def version(source):
    """X.Y.Z of include/bmove.h's version macros."""
    with open(os.path.join(source, "include", "bmove.h")) as f:
        numbers = dict(re.findall(r"#define BMOVE_VERSION_(MAJOR|MINOR|PATCH) (\d+)", f.read()))
    return f"{numbers['MAJOR']}.{numbers['MINOR']}.{numbers['PATCH']}"


def presets(source):
    """{kind: names} of CMakePresets.json, hidden ones left out."""
    with open(os.path.join(source, "CMakePresets.json")) as f:
        data = json.load(f)
    return {kind: {p["name"] for p in data.get(f"{kind}Presets", []) if not p.get("hidden")}
            for kind in ("configure", "build", "test", "workflow")}


def test_targets(test_presets):
    """test-NAME for each NAME that make test-NAME takes: a test preset, or
    the part before a hyphen of one (test-cross for cross-*)."""
    targets = set()
    for name in test_presets:
        parts = name.split("-")
        targets.update("test-" + "-".join(parts[:i]) for i in range(1, len(parts) + 1))
    return targets


def names_any(word, known):
    """Whether word, its upper-case words standing for any, is in known."""
    parts = re.split(f"({PLACEHOLDER.pattern})", word)
    pattern = "".join(re.escape(part) if i % 2 == 0 else "[a-z0-9][a-z0-9_-]*"
                      for i, part in enumerate(parts))
    return any(re.fullmatch(pattern, name) for name in known)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def code_pieces(text):
    """(line, code) for each line of a fenced block and each inline code
    span (which may run over lines of a paragraph)."""
    pieces = []
    fenced = re.compile(r"^(```|~~~)[^\n]*\n(.*?)^\1[ \t]*$", re.M | re.S)
    for block in fenced.finditer(text):
        first = line_of(text, block.start(2))
        pieces.extend((first + i, line) for i, line in enumerate(block.group(2).split("\n")))
    prose = fenced.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    for span in re.finditer(r"(`+)(?!`)((?:(?!\n[ \t]*\n).)+?)(?<!`)\1(?!`)", prose, re.S):
        pieces.append((line_of(prose, span.start()), span.group(2).replace("\n", " ")))
    return pieces


def commands(code):
    """The commands of a line of shell, each a list of words."""
    lexer = shlex.shlex(code, posix=True, punctuation_chars=";&|()`")
    lexer.whitespace_split = True
    lexer.commenters = "#"
    try:
        words = list(lexer)
    except ValueError:  # an unclosed quote: a fragment, read word by word
        words = code.split()
    command = []
    for word in words:
        if word in OPERATORS:
            if command:
                yield command
            command = []
        else:
            command.append(word)
    if command:
        yield command


def make_goals(command):
    """The goals of each make in the command (none for a command that
    installs a package called make)."""
    if any(word in ("apt-get", "apt", "dpkg") for word in command):
        return
    for at, word in enumerate(command):
        if word != "make":
            continue
        rest = iter(command[at + 1:])
        for arg in rest:
            if arg in ("-C", "-f", "-o", "-W", "-I"):
                next(rest, None)
            elif not arg.startswith("-") and not re.match(r"[A-Za-z_][A-Za-z0-9_]*=", arg):
                yield arg


def preset_uses(command):
    """(kind, name) of each --preset in a cmake or ctest command."""
    if not command or command[0] not in ("cmake", "ctest"):
        return
    kind = ("test" if command[0] == "ctest" else "build" if "--build" in command
            else "workflow" if "--workflow" in command else "configure")
    for at, word in enumerate(command):
        if word == "--preset" and at + 1 < len(command):
            yield kind, command[at + 1]
        elif word.startswith("--preset="):
            yield kind, word.split("=", 1)[1]


def tree_paths(text, folders):
    """(offset, path) of each path into one of the tree's folders."""
    names = "|".join(re.escape(folder) for folder in folders)
    for match in re.finditer(rf"(?<![\w./$~-])(?:{names})/[\w.*/+-]*", text):
        yield match.start(), match.group(0).rstrip(".")


def path_exists(source, path):
    if PLACEHOLDER.search(path) or "*" in path:
        return bool(glob.glob(os.path.join(source, PLACEHOLDER.sub("*", path))))
    return os.path.exists(os.path.join(source, path))


def slug(heading):
    """The anchor a heading gets: lower case, punctuation gone, spaces as
    hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    with open(path) as f:
        text = f.read()
    text = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)
    seen = {}
    result = set()
    for heading in re.findall(r"^#{1,6}[ \t]+(.+?)[ \t#]*$", text, re.M):
        base = slug(heading)
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def links(text):
    """(offset, target) of each relative Markdown link."""
    for match in re.finditer(r"\]\(([^)\s]+)\)", text):
        target = match.group(1)
        if not re.match(r"[a-z]+:", target):
            yield match.start(1), target


def git_history(source):
    """A function telling whether a commit is in HEAD's history, or None with
    the reason it cannot tell."""
    def git(*args):
        return subprocess.run(["git", "-C", source, *args], capture_output=True, text=True)
    try:
        top = git("rev-parse", "--show-toplevel")
    except FileNotFoundError:
        return None, "git is not installed"
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(source):
        return None, "not a git checkout (a source release)"
    if git("rev-parse", "--is-shallow-repository").stdout.strip() == "true":
        return None, "a shallow clone, whose history is cut short"
    return (lambda commit: git("merge-base", "--is-ancestor", commit, "HEAD").returncode == 0), ""


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_docs.py SOURCE_DIR")
    source = sys.argv[1]
    kinds = presets(source)
    targets = make_targets(source) | test_targets(kinds["test"])
    folders = sorted({entry for entry in os.listdir(source)
                      if os.path.isdir(os.path.join(source, entry)) and
                      not entry.startswith(("build", ".git"))} | set(RELEASE_LEAVES_OUT))
    in_history, why_not = git_history(source)
    faults, skipped = [], set()
    checked = dict.fromkeys(("make goals", "presets", "paths", "links", "commits", "versions"), 0)
    tree_version = version(source)
    for name in doc_files(source):
        with open(os.path.join(source, name)) as f:
            text = f.read()

        def fault(offset_or_line, message, by_line=False):
            line = offset_or_line if by_line else line_of(text, offset_or_line)
            faults.append((name, line, message))

        for line, code in code_pieces(text):
            for command in commands(code):
                for goal in make_goals(command):
                    checked["make goals"] += 1
                    if not names_any(goal, targets):
                        fault(line, f"make {goal}: no such target (make help lists them)", True)
                for kind, preset in preset_uses(command):
                    checked["presets"] += 1
                    if not names_any(preset, kinds[kind]):
                        fault(line, f"{kind} preset {preset}: not in CMakePresets.json", True)
        for offset, path in tree_paths(text, folders):
            top = path.split("/")[0]
            checked["paths"] += 1
            if not os.path.isdir(os.path.join(source, top)):
                skipped.add(f"{top}/, which a source release leaves out")
            elif not path_exists(source, path):
                fault(offset, f"{path}: no such file or folder")
        for offset, target in links(text):
            path, _, anchor = target.partition("#")
            checked["links"] += 1
            full = os.path.normpath(os.path.join(source, os.path.dirname(name), path or name))
            if not os.path.exists(full):
                if os.path.relpath(full, source).split(os.sep)[0] in RELEASE_LEAVES_OUT:
                    continue
                fault(offset, f"link {target}: no such file")
            elif anchor and full.endswith(".md") and anchor not in anchors(full):
                fault(offset, f"link {target}: no such heading")
        for match in re.finditer(r"(?:libbmove\.so\.|(?<![\w.-])bmove[-_])(\d+\.\d+\.\d+)", text):
            checked["versions"] += 1
            if match.group(1) != tree_version:
                fault(match.start(), f"{match.group(0)}: the tree makes {tree_version}")
        for match in re.finditer(r"(?<![\w./-])(?=[0-9a-f]*[a-f])(?=[0-9a-f]*[0-9])[0-9a-f]{7,40}"
                                 r"(?![\w/-])", text):
            checked["commits"] += 1
            if in_history is None:
                skipped.add(f"the commits cited ({why_not})")
            elif not in_history(match.group(0)):
                fault(match.start(), f"commit {match.group(0)}: not in the history of HEAD")
    print("check_docs.py: " + ", ".join(f"{count} {what}" for what, count in checked.items()) +
          f" in {len(doc_files(source))} files")
    for what in sorted(skipped):
        print(f"check_docs.py: not checked: {what}")
    for name, line, message in sorted(faults, key=lambda f: (doc_files(source).index(f[0]), f[1])):
        print(f"{name}:{line}: {message}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
