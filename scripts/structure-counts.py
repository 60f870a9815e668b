#!/usr/bin/env python3
"""Counts that show how the engine's structure stands, for a tree of the repository.

    scripts/structure-counts.py [tree] [--json]

tree defaults to the repository this script lives in. The counts read the sources as text
(comments and string literals removed); what each one counts is said where it is computed,
so that anyone can check a figure by hand. Later structural work adds its counts here.

Counts
  density field members      members declared in the body of Kv::CDensityField and in the
                             bodies of the classes nested in it (its grain and brick too while
                             they are classes of its own), with the files and folders that
                             hold the bodies of its member functions
  written twice              operations both grids implement, each in its own folder: a body
                             under DensityField/ and another under SparseField/ (a body that
                             only calls on is a forward and does not count)
  storage outside the grid   product files outside the grid folders (SparseGrid, DensityField,
                             SparseField) that include a grain or brick core header or call a
                             block or mark function of a grain or brick
  brick loops                hand-written loops over the bricks of a grid (a for statement
                             bounded by a brick count) outside SparseGrid/; a nest of such
                             loops counts once
  CPU checks                 call sites outside Simd/ that choose code by CPU flags
                             (YCPUInfo::bActive, iSIMDWidth); the start-up's own check of what
                             the processor must have (bDetected) is not a choice of code
  kernels without base       vector operations whose dispatch chain has no base variant
  display members            members (functions and data) declared in the body of
                             Kv::CProjectDisplay, nested types left out, listed by name
  element statics            static data members declared in the body of YElement
  long UI functions          function bodies under LibYUI/ longer than 100 lines (from the
                             line of the opening brace to the line of the closing one)
  mesher result types        the types a mesher answers with (MESH_RESULT_TYPES) that appear
                             in a product header as a function's result or parameter type;
                             names also counts aliases of one such type for another
  mesher writers             functions declared in product headers that write one mesher's
                             result in one format (bWrite<result>To<format>, for results VDB,
                             Mesh, Lists, Contour; a writer of a mesh view serves every mesher)
  layer writers in field     bodies under DensityField/ of the functions that write layer
                             files (image stacks, SVX, CLI, SLI), forwards left out
  encoders in shapers        sources under shapers/FileIO/ that keep a file of their own (a
                             safe-save file, a zip writer) or render slices to pictures,
                             instead of handing the data to a writer of the engine library
                             (Mesh/, SliceFiles/, VolumeTexture/, UVMap/)
  shaper registrations       how the shaper classes under shapers/ (the framework left out)
                             register: KV_REGISTER_SHAPER lines, static members of the factory
                             template, factory templates or classes of their own (a class or
                             template deriving IShaper::CFactory; one whose objects a table
                             makes counts once), by idiom
  argument dialects          ways shaper bodies read an argument, by dialect, with the files:
                             the typed call (oCall[...], oCall.bRead(m_...)), the recipe's getters (bGet...Argument),
                             bFindNumberArgument, and the call variables themselves
                             (poFindVariable on the call's environment)
  shaper sources reading     shaper sources (outside the framework) that call poFindVariable
  variables or CPU flags     or check CPU flags (YCPUInfo)
  long shaper functions      function bodies under shapers/ longer than 80 lines
  project look-ups           calls of CProject::oGlobal() by top folder, with the files
  environment look-ups       calls of YEnvironment::oGlobal() under LibInnerCore/ and shapers/
                             (library code that should report into the run it works for)
  project bases              the base classes of Kv::CProject
  project header in the UI   files under LibYUI/ that include the project's header
                             (Project/Project.h); the UI reaches the project through its view
  two-way folder pairs       pairs of folders of core/, Source/ and shapers/ that include
                             each other (an include resolved beside its file, else as any
                             product file whose path ends in it)
"""

import json
import os
import re
import sys

PRODUCT = ("LibInnerCore", "shapers", "Source", "LibYUI", "core", "launcher")
GRID_FOLDERS = tuple(
    f"LibInnerCore/{part}/{area}/"
    for part in ("Include", "Source")
    for area in ("SparseGrid", "DensityField", "SparseField")
)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")


def strip_code(text):
    """The text without comments, string and character literals (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                if j < n and text[j] == "\n":
                    break
                j += 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def sources(root, tops):
    for top in tops:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def matching_brace(text, start):
    """Index just after the brace that closes the one at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def class_bodies(text, qualified):
    """Bodies of the class or struct definitions of the name (possibly qualified)."""
    pattern = re.compile(r"\b(?:class|struct)\s+(?:\w+\s+)?" + re.escape(qualified) + r"\s*(?:final\s*)?(?::(?!:)[^;{]*)?\{")
    for m in pattern.finditer(text):
        start = m.end() - 1
        yield text[start + 1 : matching_brace(text, start) - 1]


def members(body):
    """(member declarations, nested class names defined or declared in the body)."""
    count = 0
    nested = []
    i, n = 0, len(body)
    statement = ""
    while i < n:
        c = body[i]
        if c == "{":
            end = matching_brace(body, i)
            head = statement.strip()
            m = re.match(r"^(?:template\s*<[^>]*>\s*)?(class|struct|union|enum)\b\s*(?:class\s+)?(\w*)", head)
            if m and "(" not in head:
                if m.group(1) in ("class", "struct") and m.group(2):
                    nested.append(m.group(2))
                    count += members(body[i + 1 : end - 1])[0]
                # skip to the ';' that ends the definition
                j = body.find(";", end)
                i = n if j < 0 else j + 1
                statement = ""
                continue
            # a function body (or an initializer): the declaration ends here
            if head and not re.match(r"^(public|protected|private)\s*:", head):
                count += 1 if counts_as_member(head) else 0
            i = end
            if i < n and body[i : i + 1] == ";":
                i += 1
            statement = ""
            continue
        if c == ";":
            head = statement.strip()
            m = re.match(r"^(class|struct)\s+(\w+)\s*$", head)
            alias = re.match(r"^(?:(?:public|protected|private)\s*:\s*)?using\s+\w+\s*=\s*(CDensity\w+)\s*$", head)
            if m:
                nested.append(m.group(2))
            elif alias:
                # a nested name for a class of the field's own (its grain and brick)
                nested.append("::" + alias.group(1))
            elif counts_as_member(head):
                count += 1
            statement = ""
            i += 1
            continue
        if c == ":" and re.search(r"\b(public|protected|private)\s*$", statement) and body[i + 1 : i + 2] != ":":
            statement = ""
            i += 1
            continue
        statement += c
        i += 1
    return count, nested


def counts_as_member(head):
    head = re.sub(r"^(public|protected|private)\s*:\s*", "", head.strip())
    if not head:
        return False
    if re.match(r"^(friend|using|typedef|static_assert)\b", head):
        return False
    if re.match(r"^(class|struct|enum)\s+\w+\s*$", head):
        return False
    return True


def density_field_members(root):
    texts = {}
    for rel, path in sources(root, ("LibInnerCore",)):
        texts[rel] = strip_code(read(path))
    total = 0
    seen = set()
    queue = ["CDensityField"]
    classes = []
    while queue:
        name = queue.pop(0)
        if name in seen:
            continue
        seen.add(name)
        for rel, text in texts.items():
            for body in class_bodies(text, name):
                count, nested = members(body)
                total += count
                classes.append(name)
                for child in nested:
                    queue.append(child[2:] if child.startswith("::") else f"{name}::{child}")
    files = set()
    definition = re.compile(r"(?:^|[\s*&])(?:(?:CDensityField|" + "|".join(re.escape(c.split("::")[-1]) for c in classes if c != "CDensityField") + r")::)+~?\w+\s*\(", re.M)
    for rel, text in texts.items():
        if not rel.endswith((".cpp", ".h", ".inl")):
            continue
        for m in definition.finditer(text):
            after = text[m.end() :]
            close = paren_end(after)
            tail = after[close : close + 200]
            if re.match(r"\s*(const\s*)?(noexcept\s*)?(override\s*)?(->[^{;]*)?(:[^;{]*)?\{", tail, re.S):
                files.add(rel)
                break
    folders = {os.path.dirname(f).split("/")[-1] for f in files}
    return {"members": total, "classes": len(classes), "files": len(files), "folders": len(folders)}


def paren_end(text):
    depth = 1
    for i, c in enumerate(text):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


# Operations both grids need, by the names each grid's code gave them.
SHARED_OPERATIONS = [
    ("value read", ["tGetValue"], ["tGetValue"]),
    ("value write", ["bSetValue"], ["bSetValue"]),
    ("row read", ["GetRowUnlocked", "GetTile"], ["GetRowUnlocked"]),
    ("grain at a position", ["LocateVoxel", "oGrainAt"], ["oGrainAt"]),
    ("brick neighbourhood", ["GetBrickNeighbours", "GetBrickNeighborhood"], ["GetBrickNeighborhood", "GetBrickNeighbours"]),
    ("grain neighbourhood", ["GetGrainNeighbours", "GetGrainNeighborhood"], ["GetGrainNeighborhood", "GetGrainNeighbours"]),
    ("voxel neighbourhood", ["GetVoxelNeighbourValues", "GetVoxelNeighborhood"], ["GetVoxelNeighborhood", "GetVoxelNeighbourValues"]),
    ("simplify", ["Simplify"], ["Simplify"]),
    ("window change", ["bSetDataWindow", "ExchangeBricksInto"], ["bSetBrickBox"]),
    ("clear", ["Clear"], ["Clear"]),
    ("constant grain", ["SetToConstantValue"], ["SetToConstantValue"]),
    ("grain block", ["bAllocate"], ["bAllocate"]),
    ("brick copy", ["bCopyContentsFrom"], ["bCopyContentsFrom"]),
    ("grain exchange", ["bSwapContents"], ["bSwapContentsWith", "bSwapContents"]),
    ("constant brick", ["SetConstantUnlocked"], ["SetConstantUnlocked"]),
    ("grain destruction", ["~CDensityGrain", "~TGridGrain"], ["~TSparseGrain"]),
    ("brick destruction", ["~CDensityBrick"], ["~TSparseBrick"]),
]


# The entry points of the grid template that a field's operation hands its work to.
GRID_ENTRIES = re.compile(r"\b(SimplifyGrid|bReplaceWindow|TDensityGrid::|Base::|TSparseGrid<[^>]*>::)")


def real_bodies(texts, names):
    """Files that define one of the functions with a body that does more than call on."""
    found = set()
    for rel, text in texts.items():
        for name in names:
            tilde = name.startswith("~")
            ident = re.escape(name[1:]) if tilde else re.escape(name)
            pattern = re.compile(r"::\s*" + ("~" if tilde else "") + ident + r"\s*\(")
            for m in pattern.finditer(text):
                after = text[m.end() :]
                close = paren_end(after)
                tail = after[close:]
                b = re.match(r"\s*(const\s*)?(noexcept\s*)?(:[^;{]*)?\{", tail, re.S)
                if not b:
                    continue
                start = close + b.end() - 1
                body = after[start + 1 : matching_brace(after, start) - 1]
                statements = [s for s in re.split(r"[;{}]", body) if s.strip()]
                if len(statements) <= 1 and re.match(r"^\s*(return\s+)?[\w:<>,\s.\->*&]+\([^;]*\)\s*$", body.strip().rstrip(";")):
                    continue
                # A body that hands the work to the grid's own operation adds only what is the
                # field's alone.
                if GRID_ENTRIES.search(body):
                    continue
                found.add(rel)
    return found


def written_twice(root):
    density, sparse = {}, {}
    for rel, path in sources(root, ("LibInnerCore",)):
        if "/DensityField/" in rel:
            density[rel] = strip_code(read(path))
        elif "/SparseField/" in rel:
            sparse[rel] = strip_code(read(path))
    twice = []
    for label, dnames, snames in SHARED_OPERATIONS:
        if real_bodies(density, dnames) and real_bodies(sparse, snames):
            twice.append(label)
    return {"operations": len(twice), "which": twice}


CORE_HEADERS = re.compile(r'#\s*include\s*"SparseGrid/(BrickCore|GrainCore|SparseGridCore|GridStorage)\.h"')
GRAINISH = r"(?:\w*(?:[Gg]rain|[Bb]rick)\w*(?:\([^()]*\))?|po(?:Target|Source)|\w+\.paGrains\(\)\[[^\]]*\])"
MARK_CALLS = re.compile(
    r"\b(paGrains|MarkWritten|MarkChanged|bOpenGrainsUnlocked|SetConstantUnlocked|bTryAllocate|CopyCurrentGrainStreaming)\s*\("
    r"|" + GRAINISH + r"\s*(?:\.|->)\s*(InvalidateStatistics|bAllocate|SetToConstantValue|bCopyContentsFrom)\s*\("
)
BLOCK_WRITES = [
    # a store through a grain's block
    re.compile(GRAINISH + r"\s*(?:\.|->)\s*pData\(\)\s*\[[^\]]*\]\s*=[^=]"),
    # the block taken as a pointer to change (a declaration whose type is not const)
    re.compile(r"(?m)^\s*(?!const\b)(?:(?!const\b)[\w:<>]+\s+)*?[\w:<>]+\s*\*\s*\w+\s*=\s*[^;]*?" + GRAINISH + r"\s*(?:\.|->)\s*pData\(\)"),
    # the block handed to a copy or kernel as its destination
    re.compile(r"\b(?:std::memcpy|memcpy|std::copy_n|YFastCopy\w*|YSimd::\w+)\s*\(\s*" + GRAINISH + r"\s*(?:\.|->)\s*pData\(\)"),
]


def in_grid_folder(rel):
    return rel.startswith(GRID_FOLDERS)


def storage_outside(root):
    files = []
    for rel, path in sources(root, PRODUCT):
        if in_grid_folder(rel):
            continue
        raw = read(path)
        text = strip_code(raw)
        if CORE_HEADERS.search(raw) or MARK_CALLS.search(text) or any(p.search(text) for p in BLOCK_WRITES):
            files.append(rel)
    return {"files": len(files), "which": files}


BRICK_BOUND = re.compile(r"\b(nBricks\(\)|nBricks[XYZ]\(\)|m_nBricks[XYZ]?\b|nBrickCount\b)")


def brick_loops(root):
    loops = 0
    files = {}
    for rel, path in sources(root, PRODUCT):
        if rel.startswith(("LibInnerCore/Include/SparseGrid/", "LibInnerCore/Source/SparseGrid/")):
            continue
        text = strip_code(read(path))
        lines = text.split("\n")
        previous_was_loop = False
        for line in lines:
            m = re.match(r"\s*for\s*\((.*)", line)
            if m:
                header = m.group(1)
                is_brick = bool(BRICK_BOUND.search(header))
                if is_brick and not previous_was_loop:
                    loops += 1
                    files[rel] = files.get(rel, 0) + 1
                previous_was_loop = is_brick
            elif line.strip():
                previous_was_loop = False
    return {"loops": loops, "files": len(files), "which": sorted(files)}


CPU_CHECK = re.compile(r"\bbActive\s*\(\s*(?:YCPUInfo::|iFeature\b)|\biSIMDWidth\s*(?:[<>]=?|==)")


def cpu_checks(root):
    sites = []
    for rel, path in sources(root, PRODUCT):
        if rel.startswith(("LibInnerCore/Include/Simd/", "LibInnerCore/Source/Simd/")):
            continue
        text = strip_code(read(path))
        for number, line in enumerate(text.split("\n"), 1):
            if CPU_CHECK.search(line) and not re.search(r"\bbool\s+bActive\s*\(", line):
                sites.append(f"{rel}:{number}")
    return {"sites": len(sites), "which": sites}


def kernel_chains(root):
    without = []
    total = 0
    for rel, path in sources(root, ("LibInnerCore/Source/Simd/Kernels",)):
        if not rel.endswith(".h"):
            continue
        text = strip_code(read(path))
        macros = dict(re.findall(r"#define\s+(YSIMD_\w+)\s+((?:.*\\\n)*.*)", text))
        for name, value in list(macros.items()):
            macros[name] = value.replace("\\\n", " ")
        for name, value in macros.items():
            if not name.endswith("_OPERATIONS(X)") and not name.endswith("_OPERATIONS"):
                pass
        for m in re.finditer(r"#define\s+(YSIMD_\w+_OPERATIONS)\(X\)\s+((?:.*\\\n)*.*)", text):
            listing = m.group(2).replace("\\\n", " ")
            for entry in split_entries(listing):
                kind_name = re.match(r"\s*(\w+)\s*,\s*(\w+)", entry)
                if not kind_name:
                    continue
                total += 1
                expanded = entry
                for _ in range(3):
                    expanded = re.sub(r"\b(YSIMD_\w+)\b", lambda k: macros.get(k.group(1), k.group(1)), expanded)
                steps = re.findall(r"\(\s*(\w+)\s*,\s*(Flags\w*|None)\s*\)", expanded)
                if not steps or steps[-1][0] != "base":
                    without.append(kind_name.group(2))
    return {"operations": total, "without base": len(without), "which": without}


def split_entries(listing):
    entries = []
    i = 0
    while True:
        j = listing.find("X(", i)
        if j < 0:
            break
        depth = 0
        for k in range(j + 1, len(listing)):
            if listing[k] == "(":
                depth += 1
            elif listing[k] == ")":
                depth -= 1
                if depth == 0:
                    entries.append(listing[j + 2 : k])
                    i = k + 1
                    break
        else:
            break
    return entries


def closing_brace(text, i):
    """The index of the brace that closes the one at i."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(text) - 1


def class_body(text, name):
    """The text between the braces of the definition of the class or struct, or None."""
    m = re.search(r"\b(?:class|struct)\s+" + re.escape(name) + r"\b[^;{]*\{", text)
    if not m:
        return None
    start = m.end() - 1
    return text[start + 1 : closing_brace(text, start)]


def top_level_statements(body):
    """The declarations at the body's own level: nested bodies (inline functions, nested
    types, initializer braces) collapsed to {}."""
    flat, depth = [], 0
    for c in body:
        if c == "{":
            if depth == 0:
                flat.append("{}")
            depth += 1
        elif c == "}":
            depth -= 1
        elif depth == 0:
            flat.append(c)
    text = re.sub(r"\b(public|protected|private)\s*:", ";", "".join(flat))
    # An inline body ends its declaration as a semicolon would.
    text = re.sub(r"\)\s*(const\s*)?(override\s*)?(noexcept\s*)?\{\}", ");", text)
    return [s.strip() for s in text.split(";") if s.strip()]


def member_names(body):
    """Names of the functions and data members declared at the body's level, nested types,
    friends, aliases and enums left out."""
    names = []
    for s in top_level_statements(body):
        s = " ".join(s.split())
        if re.match(r"(class|struct|enum|union|friend|using|typedef|template)\b", s) and "(" not in s.split("{}")[0]:
            continue
        if s.startswith(("class ", "struct ", "friend ", "using ", "typedef ")):
            continue
        m = re.search(r"(~?\w+|operator\S+)\s*\(", s)
        if m and not re.search(r"=\s*", s[: m.start()]):
            names.append(m.group(1) + "()")
            continue
        m = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)*(?:=.*|\{\})?$", s)
        if m:
            names.append(m.group(1))
    return names


def display_members(tree):
    text = strip_code(read(os.path.join(tree, "LibYUI/Source/ProjectDisplay/ProjectDisplay.h")))
    body = class_body(text, "CProjectDisplay")
    names = member_names(body)
    return {
        "functions": sorted(n for n in names if n.endswith("()")),
        "data": sorted(n for n in names if not n.endswith("()")),
    }


def element_statics(tree):
    text = strip_code(read(os.path.join(tree, "LibYUI/Source/Element.h")))
    body = class_body(text, "YElement")
    statics = []
    for s in top_level_statements(body):
        s = " ".join(s.split())
        if s.startswith("static ") and "(" not in s.split("=")[0].replace("(*", ""):
            statics.append(re.search(r"(\w+)\s*(?:=.*)?$", s).group(1))
        elif s.startswith("static ") and "(*" in s:
            statics.append(re.search(r"\(\*\s*(\w+)\)", s).group(1))
    return sorted(statics)


LONG_FUNCTION_LINES = 100
LONG_SHAPER_FUNCTION_LINES = 80
FUNCTION_HEAD = re.compile(r"\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?(?:->\s*[\w:<>,\s*&]+)?\s*$")
CONTROL = re.compile(r"\b(if|for|while|switch|catch)\s*\($")


def long_functions(tree, folder, limit=LONG_FUNCTION_LINES):
    """Function bodies longer than the limit: a brace at namespace or class level that follows
    a parameter list (and its initializer list) opens one."""
    found = []
    for rel, path in sources(tree, [folder]):
        text = strip_code(read(path))
        i, n = 0, len(text)
        # Scopes that hold functions: the file, namespaces, classes.
        while i < n:
            c = text[i]
            if c != "{":
                i += 1
                continue
            head = text[max(0, text.rfind(";", 0, i), text.rfind("}", 0, i), text.rfind("{", 0, i)) : i]
            head = re.sub(r"\s+", " ", head)
            # A constructor's initializer list: the head up to its colon.
            init = re.search(r"\)\s*:\s*[\w:]+\s*[({]", head)
            is_function = bool(FUNCTION_HEAD.search(head)) or bool(init)
            is_container = bool(re.search(r"\b(namespace|class|struct|union|enum)\b[^()]*$", head)) or head.strip().endswith("extern \"\"")
            if is_container and not is_function:
                i += 1
                continue
            end = closing_brace(text, i)
            if is_function and not CONTROL.search(head.split(")")[0] + "("):
                lines = text.count("\n", i, end) + 1
                if lines > limit:
                    name = re.search(r"([\w:~]+)\s*\([^()]*(?:\([^()]*\)[^()]*)*\)[^()]*$", head.split(" : ")[0] if init else head)
                    found.append((rel, text.count("\n", 0, i) + 1, name.group(1) if name else "?", lines))
            i = end + 1
    return found


# The types a mesher's result has had: the engine contourer's lists, the OpenVDB bridge's raw
# mesh, and the owning result of Contouring/FieldMesh.h (the only one left). An alias of one to
# another would be a second name for the same result: "names" counts them too.
MESH_RESULT_TYPES = ("TContourResult", "SVDBMesh", "CFieldMesh")


def product_headers(root):
    for rel, path in sources(root, PRODUCT):
        if rel.endswith((".h", ".hpp")):
            yield rel, strip_code(read(path))


def mesher_result_types(root):
    """An alias of another result type (using TContourResult = CFieldMesh) is that type."""
    headers = list(product_headers(root))
    alias = {}
    for rel, text in headers:
        for m in re.finditer(r"\busing\s+(\w+)\s*=\s*(\w+)\s*;", text):
            if m.group(1) in MESH_RESULT_TYPES and m.group(2) in MESH_RESULT_TYPES:
                alias[m.group(1)] = m.group(2)
    found = {}
    for rel, text in headers:
        flat = re.sub(r"\s+", " ", text)
        for name in MESH_RESULT_TYPES:
            ident = r"\b" + name + r"\b"
            # a result: the type (perhaps in a template) before a function's name and "("
            result = re.search(ident + r"[>\s&*]*\s+\w+\s*\(", flat)
            # a parameter: the type inside a parameter list
            parameter = re.search(r"\w+\s*\([^();{}]*" + ident + r"[^();{}]*\)", flat)
            if result or parameter:
                found.setdefault(alias.get(name, name), []).append(rel)
    return {"types": len(found), "names": len(found) + len(alias),
            "which": {k: sorted(set(v)) for k, v in sorted(found.items())}}


MESHER_WRITER = re.compile(r"\bbWrite(?:VDB|Lists|Contour|Mesh(?!View|File|es\b))\w*?To\w*?(?:STL|OBJ|3MF)\s*\(")


def mesher_writers(root):
    names = set()
    for rel, text in product_headers(root):
        for m in MESHER_WRITER.finditer(text):
            names.add(m.group(0).rstrip("( "))
    return {"functions": len(names), "which": sorted(names)}


LAYER_WRITERS = ["bSaveToImageStack", "bSaveToSVXFile", "bSaveToCLIFile", "bSaveToSLIFile", "bWriteSliceStack",
                 "bWriteImageStack", "bWriteSVX", "bWriteCLI", "bWriteSLI"]


def layer_writers_in_field(root):
    texts = {}
    for rel, path in sources(root, ("LibInnerCore",)):
        if "/DensityField/" in rel:
            texts[rel] = strip_code(read(path))
    files = real_bodies(texts, LAYER_WRITERS)
    bodies = 0
    for rel in files:
        for name in LAYER_WRITERS:
            bodies += len(re.findall(r"\b" + name + r"\s*\([^;]*\)\s*(?:const\s*)?\{", texts[rel]))
    return {"bodies": bodies, "which": sorted(files)}


# What a file writer does itself: keeps a file of its own (a safe-save file or a zip writer
# as an object or base, not a reference handed through) or renders slices to pictures.
FILE_ENCODING = re.compile(r"\b(?:YSafeSaveFile|YZipWriter)\s+\w|public\s+YSafeSaveFile\b"
                           r"|\b(?:bSaveToImageData|bWriteToImageFile|oAsImage)\s*\(")


def encoders_in_shapers(root):
    """Sources under shapers/FileIO/ that encode a file themselves, instead of calling a writer
    of the engine library."""
    files = [rel for rel, path in sources(root, ("shapers",))
             if rel.startswith("shapers/FileIO/") and FILE_ENCODING.search(strip_code(read(path)))]
    return {"files": len(files), "which": sorted(files)}


def shaper_sources(root):
    for rel, path in sources(root, ("shapers",)):
        if not rel.startswith("shapers/Framework/"):
            yield rel, strip_code(read(path))


def shaper_registrations(root):
    """Each registration is the definition of a static factory object (or a macro line that
    makes one), sorted into idioms by the object's type."""
    idioms = {}
    factory_object = re.compile(r"^\s*const\s+((?:\w+::)*\w+(?:<[\w\s,:]+>)?)\s+[\w:]+\s*(?:\(|;)", re.M)
    for rel, text in shaper_sources(root):
        own = set(re.findall(r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:IShaper::)?CFactory\b", text))
        for _ in re.finditer(r"^\s*KV_REGISTER_SHAPER\s*\(", text, re.M):
            idioms.setdefault("KV_REGISTER_SHAPER", []).append(rel)
        made = set()
        for m in factory_object.finditer(text):
            t = re.sub(r"\s+", "", m.group(1))
            made.add(t)
            if t.startswith("TShaperFactory<"):
                kind = "TShaperFactory object"
            elif re.match(r"T\w*Factory<", t) or t.endswith("::CFactory"):
                kind = "family factory template"
            elif t in own:
                kind = "factory class of its own"
            else:
                continue
            idioms.setdefault(kind, []).append(rel)
        # A factory class whose objects are made otherwise (one per row of a table).
        for name in sorted(own - made):
            idioms.setdefault("factory class made per table row", []).append(rel)
    return {
        "idioms": len(idioms),
        "by idiom": {k: len(v) for k, v in idioms.items()},
        "files": {k: sorted(set(v)) for k, v in idioms.items() if k != "KV_REGISTER_SHAPER"},
    }


ARGUMENT_DIALECTS = {
    # oCall[m_x], or oCall.bRead(m_x, ...) for a parameter read on demand.
    "typed call": re.compile(r"\boCall\s*(?:\[\s*m_\w+\s*\]|\.\s*bRead\s*\(\s*m_\w+)"),
    "recipe getters": re.compile(r"\bbGet\w+Argument\s*\("),
    "bFindNumberArgument": re.compile(r"\bbFindNumberArgument\s*\("),
    # The call's variables read by the shaper itself: by lookup, by text, or through the
    # getters' own lookup record.
    "call variables": re.compile(
        r"\boArguments\s*\.\s*(?:poFindVariable|strGetVariable)\s*\(|\bSArgumentLookup\b"
    ),
}


def argument_dialects(root):
    found = {k: set() for k in ARGUMENT_DIALECTS}
    for rel, text in shaper_sources(root):
        for name, pattern in ARGUMENT_DIALECTS.items():
            if pattern.search(text):
                found[name].add(rel)
    used = {k: sorted(v) for k, v in found.items() if v}
    return {"dialects": len(used), "files": {k: len(v) for k, v in used.items()}, "which": used}


# A shaper reading a call variable itself: by lookup or text (of any environment), or through
# the getters' own lookup record.
VARIABLE_READ = re.compile(r"\b(?:poFindVariable|strGetVariable)\s*\(|\bSArgumentLookup\b")


def shaper_variable_and_cpu_reads(root):
    which = []
    for rel, text in shaper_sources(root):
        if re.search(VARIABLE_READ, text) or re.search(r"\bYCPUInfo\b", text):
            which.append(rel)
    return {"files": len(which), "which": which}


DESCRIPTION_HEAD = re.compile(r"\bQString\s+(?:(\w+)::)?strDescription\s*\(\s*\)\s*(?:const\s*)?(?:override\s*)?\{")
# A parameter's line written into a description's text: a line break, then a parameter's name
# (its type's prefix, then a capital) in backquotes; or such a name run on from the sentence
# before it, followed by its dash.
HAND_WRITTEN_LINE = re.compile(r"\\n`[a-z]+[A-Z0-9]\w*`|`[a-z]+[A-Z0-9]\w*` - ")


def hand_written_parameter_lines(root):
    """Shaper descriptions whose texts write parameter lines themselves (\\n`name` ...), rather
    than taking them from the parameters' declarations (strParameterLines)."""
    which, lines, total = [], 0, 0
    for rel, path in sources(root, ("shapers",)):
        if rel.startswith("shapers/Framework/"):
            continue
        text = read(path)
        for m in DESCRIPTION_HEAD.finditer(text):
            total += 1
            # Adjacent literals are one text.
            body = re.sub(r'"\s*"', "", text[m.end() - 1 : matching_brace(text, m.end() - 1)])
            n = len(HAND_WRITTEN_LINE.findall(body))
            if n:
                lines += n
                which.append(f"{rel} {m.group(1) or '(inline)'} {n}")
    return {"descriptions": len(which), "of": total, "lines": lines, "which": which}


def calls_by_top(tree, call, tops):
    """{top folder: {file: calls}} of a call written as text (outside comments and literals)."""
    # A definition ("CProject& CProject::oGlobal()") is no call.
    pattern = re.compile(r"(?<!CProject& )(?<!YEnvironment& )" + re.escape(call) + r"\s*\(")
    found = {}
    for rel, path in sources(tree, tops):
        n = len(pattern.findall(strip_code(read(path))))
        if n:
            found.setdefault(rel.split("/")[0], {})[rel] = n
    return found


def ui_project_includes(tree):
    """Files under LibYUI/ that include Project/Project.h."""
    pattern = re.compile(r'^\s*#\s*include\s*["<]Project/Project\.h[">]', re.M)
    return sorted(rel for rel, path in sources(tree, ("LibYUI",)) if pattern.search(read(path)))


def project_bases(tree):
    text = strip_code(read(os.path.join(tree, "Source/Project/Project.h")))
    m = re.search(r"\bclass\s+CProject\s*(?::(?!:)([^{]*))?\{", text)
    if not m or not m.group(1):
        return []
    return [re.sub(r"^(public|protected|private)\s+", "", b.strip()) for b in m.group(1).split(",")]


def two_way_folder_pairs(tree, tops=("core", "Source", "shapers")):
    files = {rel for rel, _ in sources(tree, PRODUCT)}
    by_name = {}
    for rel in files:
        by_name.setdefault(rel.rsplit("/", 1)[-1], []).append(rel)

    def folder(rel):
        parts = rel.split("/")
        return "/".join(parts[:2]) if parts[0] in tops and len(parts) > 2 else None

    edges = set()
    include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
    for rel in sorted(files):
        own = folder(rel)
        if not own:
            continue
        for inc in include.findall(read(os.path.join(tree, rel))):
            beside = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
            targets = [beside] if beside in files else [c for c in by_name.get(inc.rsplit("/", 1)[-1], []) if c.endswith("/" + inc)]
            for t in targets[:1]:
                other = folder(t)
                if other and other != own:
                    edges.add((own, other))
    return sorted(f"{a} <-> {b}" for a, b in edges if (b, a) in edges and a < b)


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    counts = {
        "density field members": density_field_members(root),
        "written twice": written_twice(root),
        "storage outside the grid": storage_outside(root),
        "brick loops": brick_loops(root),
        "CPU checks": cpu_checks(root),
        "kernels without base": kernel_chains(root),
        "display members": display_members(root),
        "element statics": element_statics(root),
        "long UI functions": [{"file": f, "line": l, "name": n, "lines": c} for f, l, n, c in long_functions(root, "LibYUI")],
        "mesher result types": mesher_result_types(root),
        "mesher writers": mesher_writers(root),
        "layer writers in field": layer_writers_in_field(root),
        "encoders in shapers": encoders_in_shapers(root),
        "shaper registrations": shaper_registrations(root),
        "argument dialects": argument_dialects(root),
        "shaper sources reading variables or CPU flags": shaper_variable_and_cpu_reads(root),
        "hand-written parameter lines": hand_written_parameter_lines(root),
        "long shaper functions": [
            {"file": f, "line": l, "name": n, "lines": c}
            for f, l, n, c in long_functions(root, "shapers", LONG_SHAPER_FUNCTION_LINES)
        ],
        "project look-ups": calls_by_top(root, "CProject::oGlobal", PRODUCT),
        "environment look-ups": calls_by_top(root, "YEnvironment::oGlobal", ("LibInnerCore", "shapers")),
        "project bases": project_bases(root),
        "project header in the UI": ui_project_includes(root),
        "two-way folder pairs": two_way_folder_pairs(root),
    }
    if "--json" in argv:
        print(json.dumps(counts, indent=2))
        return 0
    d = counts["density field members"]
    print(f"density field members: {d['members']} in {d['classes']} classes; bodies in {d['files']} files, {d['folders']} folders")
    w = counts["written twice"]
    print(f"operations written twice across the grids: {w['operations']}" + (f" ({', '.join(w['which'])})" if w["which"] else ""))
    s = counts["storage outside the grid"]
    print(f"files outside the grid folders reaching grain storage: {s['files']}")
    for f in s["which"]:
        print(f"    {f}")
    b = counts["brick loops"]
    print(f"hand-written brick loops outside SparseGrid/: {b['loops']} in {b['files']} files")
    for f in b["which"]:
        print(f"    {f}")
    c = counts["CPU checks"]
    print(f"call sites outside Simd/ that check CPU flags: {c['sites']}")
    for f in c["which"]:
        print(f"    {f}")
    k = counts["kernels without base"]
    print(f"vector operations without a base variant: {k['without base']} of {k['operations']}")
    if k["which"]:
        print(f"    {', '.join(k['which'])}")
    m = counts["display members"]
    print(f"CProjectDisplay members: {len(m['functions']) + len(m['data'])} ({len(m['functions'])} functions, {len(m['data'])} data)")
    print(f"    functions: {', '.join(m['functions'])}")
    print(f"    data: {', '.join(m['data'])}")
    e = counts["element statics"]
    print(f"YElement static data members: {len(e)}" + (f" ({', '.join(e)})" if e else ""))
    u = counts["long UI functions"]
    print(f"LibYUI functions over {LONG_FUNCTION_LINES} lines: {len(u)}")
    for o in sorted(u, key=lambda o: -o["lines"]):
        print(f"    {o['lines']} lines  {o['name']}  {o['file']}:{o['line']}")
    r = counts["mesher result types"]
    print(f"mesher result types in product headers' signatures: {r['types']} (names: {r['names']})")
    for name, files in r["which"].items():
        print(f"    {name}: {', '.join(files)}")
    w = counts["mesher writers"]
    print(f"writer functions per mesher and format: {w['functions']}" + (f" ({', '.join(w['which'])})" if w["which"] else ""))
    l = counts["layer writers in field"]
    print(f"layer file writers with bodies in DensityField/: {l['bodies']}" + (f" ({', '.join(l['which'])})" if l["which"] else ""))
    x = counts["encoders in shapers"]
    print(f"sources in shapers/FileIO/ that encode files themselves: {x['files']}")
    for f in x["which"]:
        print(f"    {f}")
    r = counts["shaper registrations"]
    print(f"shaper registration idioms: {r['idioms']} (" + ", ".join(f"{k} {v}" for k, v in r["by idiom"].items()) + ")")
    for k, files in r["files"].items():
        print(f"    {k}: {', '.join(files)}")
    a = counts["argument dialects"]
    print(f"argument-reading dialects in shapers: {a['dialects']} (" + ", ".join(f"{k} in {v} files" for k, v in a["files"].items()) + ")")
    v = counts["shaper sources reading variables or CPU flags"]
    print(f"shaper sources reading call variables themselves or checking CPU flags: {v['files']}")
    for f in v["which"]:
        print(f"    {f}")
    lf = counts["long shaper functions"]
    h = counts["hand-written parameter lines"]
    print(f"shaper descriptions writing parameter lines by hand: {h['descriptions']} of {h['of']} ({h['lines']} lines)")
    for f in h["which"]:
        print(f"    {f}")
    print(f"shaper functions over {LONG_SHAPER_FUNCTION_LINES} lines: {len(lf)}")
    for o in sorted(lf, key=lambda o: -o["lines"]):
        print(f"    {o['lines']} lines  {o['name']}  {o['file']}:{o['line']}")
    for key, label in (("project look-ups", "CProject::oGlobal() calls"), ("environment look-ups", "YEnvironment::oGlobal() calls in library code")):
        by_top = counts[key]
        total = sum(sum(f.values()) for f in by_top.values())
        print(f"{label}: {total}" + (" (" + ", ".join(f"{t} {sum(f.values())} in {len(f)} files" for t, f in sorted(by_top.items())) + ")" if by_top else ""))
        for top, by_file in sorted(by_top.items()):
            for f, n in sorted(by_file.items()):
                print(f"    {n:3d}  {f}")
    ui = counts["project header in the UI"]
    print(f"LibYUI files including Project/Project.h: {len(ui)}")
    for f in ui:
        print(f"    {f}")
    bases = counts["project bases"]
    print(f"CProject base classes: {len(bases)}" + (f" ({', '.join(bases)})" if bases else ""))
    pairs = counts["two-way folder pairs"]
    print(f"two-way folder pairs in core/, Source/, shapers/: {len(pairs)}")
    for p in pairs:
        print(f"    {p}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
