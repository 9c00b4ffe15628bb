#!/usr/bin/env python3
"""Reads every #include of the game and its front ends and names each one that points up the layers.

    app/        may include anything below (not tools/ or tests/)
    ui/         services, rules, state, core, platform
    services/   rules, state, core, platform
    rules/      state, core, platform
    state/      core, platform
    core/       core/ and C++ standard library headers only
    platform/   platform/ and any system or third-party header

Each layer is its own CMake library, so an upward include usually ends in a link error far from its cause;
this names the line instead. tools/ and tests/ may include anything and are not read.

usage: check_includes.py [ROOT]      (ROOT defaults to the repository holding this script)
Exit status: 0 clean, 1 violations found, 2 bad ROOT.
"""
import os
import re
import sys
from pathlib import Path

# Highest first: a layer may include itself and anything after it in this list, platform excepted.
ORDER = ["app", "ui", "services", "rules", "state", "core", "platform"]
ALLOWED = {
    "app": {"app", "ui", "services", "rules", "state", "core", "platform"},
    "ui": {"ui", "services", "rules", "state", "core", "platform"},
    "services": {"services", "rules", "state", "core", "platform"},
    "rules": {"rules", "state", "core", "platform"},
    "state": {"state", "core", "platform"},
    "core": {"core"},
    "platform": {"platform"},
}
NOT_GAME = {"tools", "tests"}
# A quoted include starting with one of these is written from the repository root.
TOP_FOLDERS = set(ORDER) | NOT_GAME
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".mm"}

# The C++20 library headers and the <c...> wrappers of the C library. <ccomplex>, <cstdalign>, <cstdbool>
# and <ctgmath> are left out: C++20 removed them.
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution filesystem format forward_list fstream functional
future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory
memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view strstream syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef cstdint
cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())
# em++ 3.1.6's libc++ still spells the coroutine header this way (see platform/coro.h).
STANDARD_HEADERS.add("experimental/coroutine")

DIRECTIVE = re.compile(r'#[ \t]*(?:include|import)[ \t]*(?:"([^"\n]*)"|<([^>\n]*)>)')
IDENT_CHAR = re.compile(r"[A-Za-z0-9_]")
RAW_PREFIXES = ("R", "u8R", "uR", "UR", "LR")


def find_includes(text):
    """Yields (line, delimiter, name) for each #include outside comments and string literals."""
    i, n, line = 0, len(text), 1
    at_line_start = True  # only whitespace and comments so far on this line
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            at_line_start = True
            i += 1
        elif c in " \t\r\f\v":
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                # A backslash at the end of a // comment carries it onto the next line.
                if text[i] == "\\" and text.startswith("\n", i + 1):
                    line += 1
                    i += 1
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end  # a comment counts as a space, so a directive may still follow it
        elif c == "#" and at_line_start:
            m = DIRECTIVE.match(text, i)
            if m:
                quoted = m.group(1) is not None
                yield line, '"' if quoted else "<", m.group(1) if quoted else m.group(2)
                i = m.end()
            else:
                i += 1
            at_line_start = False
        elif c == '"':
            at_line_start = False
            word = re.search(r"[A-Za-z0-9_]*$", text[max(0, i - 4):i]).group(0)
            raw = next((p for p in RAW_PREFIXES if word.endswith(p) and
                        (len(word) == len(p) or not IDENT_CHAR.match(word[-len(p) - 1]))), None)
            if raw:
                open_paren = text.find("(", i + 1)
                delim = text[i + 1:open_paren] if open_paren >= 0 else ""
                end = text.find(")" + delim + '"', open_paren + 1) if open_paren >= 0 else -1
                end = n if end < 0 else end + len(delim) + 2
            else:
                end = skip_quoted(text, i, '"')
            line += text.count("\n", i, end)
            i = end
        elif c == "'":
            at_line_start = False
            # 1'000'000: a digit separator, not a character literal.
            number = re.search(r"[A-Za-z0-9_.]*$", text[max(0, i - 64):i]).group(0)
            if number[:1].isdigit():
                i += 1
            else:
                end = skip_quoted(text, i, "'")
                line += text.count("\n", i, end)
                i = end
        else:
            at_line_start = False
            i += 1


def skip_quoted(text, i, quote):
    """The index after the literal opening at i; an unterminated one stops at the end of its line."""
    i += 1
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 2
        elif c == quote:
            return i + 1
        elif c == "\n":
            return i
        else:
            i += 1
    return i


def normalize(path):
    """A repository-relative posix path with . and .. folded away; None if it climbs out of the repository."""
    parts = []
    for part in path.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if not parts:
                return None
            parts.pop()
        else:
            parts.append(part)
    return "/".join(parts)


def resolve(root, file_rel, name):
    """Where a quoted include lands, as the compiler looks: beside the including file first, then from the
    repository root for names starting with a top-level folder. Returns (path or None, exists)."""
    beside = normalize(os.path.dirname(file_rel) + "/" + name)
    if beside is not None and (root / beside).is_file():
        return beside, True
    from_root = normalize(name)
    if from_root and from_root.split("/")[0] in TOP_FOLDERS:
        return from_root, (root / from_root).is_file()
    return beside, False


def check_file(root, rel, layer):
    """Yields one message per include of the file that breaks the layering."""
    text = (root / rel).read_text(encoding="utf-8", errors="replace")
    for line, delim, name in find_includes(text):
        where = f"{rel}:{line}: {layer} includes "
        shown = f'"{name}"' if delim == '"' else f"<{name}>"
        if delim == "<":
            top = normalize(name)
            if top and top.split("/")[0] in TOP_FOLDERS:
                # The repository's own header written with angle brackets: judge it like a quoted one.
                target = top
            elif layer == "core" and name not in STANDARD_HEADERS:
                yield where + shown + ", which is not a C++ standard library header" + core_hint(name)
                continue
            else:
                continue
        else:
            target, exists = resolve(root, rel, name)
            target_top = target.split("/")[0] if target else None
            if target_top not in TOP_FOLDERS:
                if layer == "core":
                    yield (where + shown + ", which is not a file in the repository (a system or third-party"
                           " header?)" + core_hint(name))
                continue
            written_from_root = (normalize(name) or "").split("/")[0] in TOP_FOLDERS
            if layer == "core" and target_top == "core" and not exists and not written_from_root:
                yield (where + shown + f", but there is no {target} (a system or third-party header"
                       " written with quotes?)" + core_hint(name))
                continue
        target_layer = target.split("/")[0]
        if target_layer in ALLOWED[layer]:
            continue
        resolved = "" if target == name else f"{target}, "
        if target_layer in NOT_GAME:
            yield (where + shown + f" ({resolved}{target_layer}/), which is not part of the game: only tools/"
                   f" and tests/ may include from {target_layer}/")
        elif layer == "core" and target_layer == "platform":
            yield (where + shown + f" ({resolved}layer platform): core is the pure model and knows nothing of"
                   " the engine; " + may_include(layer))
        else:
            yield where + shown + f" ({resolved}layer {target_layer}), which points up; " + may_include(layer)


def may_include(layer):
    allowed = ", ".join(f"{l}/" for l in ORDER if l in ALLOWED[layer])
    extra = {"core": " and C++ standard library headers", "platform": " and system or third-party headers"}
    return f"{layer}/ may include only {allowed}{extra.get(layer, '')}"


def core_hint(name):
    base = name[:-2] if name.endswith(".h") else None
    if base and "c" + base in STANDARD_HEADERS:
        return f"; use <c{base}>"
    return "; " + may_include("core")


def source_files(root, layer):
    for folder, dirs, files in os.walk(root / layer):
        dirs.sort()
        for f in sorted(files):
            if os.path.splitext(f)[1] in SOURCE_SUFFIXES:
                yield (Path(folder) / f).relative_to(root).as_posix()


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = Path(argv[1]) if len(argv) == 2 else Path(__file__).resolve().parents[2]
    layers = [l for l in ORDER if (root / l).is_dir()]
    if not layers:
        # A wrong path would otherwise pass with nothing read.
        print(f"include check: no layer folder ({', '.join(ORDER)}) under {root}", file=sys.stderr)
        return 2
    files = violations = 0
    for layer in sorted(layers):
        for rel in source_files(root, layer):
            files += 1
            for message in check_file(root, rel, layer):
                violations += 1
                print(message)
    print(f"include check: {files} files, {violations} violations")
    if violations:
        print("Includes point down only: app > ui > services > rules > state > core; every layer but core may also"
              " use platform/, which includes only itself. Where a lower layer must reach a higher one, raise an"
              " event or call a hook that the higher layer sets (see the Layers section of the design notes).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
