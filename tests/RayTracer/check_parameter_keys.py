#!/usr/bin/python3
"""The list of renderer parameter keys against the code that reads them.

Every key that the ray-tracer's code reads from its parameter set (and every
key the viewer reads from the same file when it runs the ray-tracer) must
stand in RayTracer/parameter_keys.txt, and every key there must still be
read somewhere. Keys that exist once per particle type are written with <t>
for the type number (color_log<t> for color_log0, color_log1, ...).

Usage: check_parameter_keys.py <source root>    (exit status 1 on a mismatch)
"""

import os
import re
import sys

# The readers of the renderer's parameter file.
SOURCES = ["RayTracer", "Viewer/RayTracerLink", "Viewer/Table/RendererColumns.cpp"]
EXTENSIONS = (".cpp", ".h", ".cu", ".c")
LIST = "RayTracer/parameter_keys.txt"

# Helpers that take a key and read it; the number is the argument that is
# the key. Their own bodies read a variable key and are skipped.
HELPERS = {
    "readImageSize": 1,  # (params, key, default)
    "sceneValue": 2,  # (scene, params, key[, default])
    "addInput": 1,  # (set, key)
    "replace": 0,  # (key, bound): key + type number
    "valueOf": 1,  # (parameters, key, fallback)
    "typeKey": 0,  # (stem, type)
}
# Suffixes that stand for the particle type number.
TYPE_SUFFIX = re.compile(r"^(n|ts|dataToString\(\s*\w+\s*\)|std::to_string\(\s*\w+\s*\))$")
READ_CALL = re.compile(r"(?:\.|->)\s*(?:find\s*<[^<>()]*>|param_present)\s*\(")
HELPER_CALL = re.compile(r"(?<![\w.>])(" + "|".join(HELPERS) + r")\s*\(")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def arguments(text, start):
    """The top-level arguments of the call whose '(' is just before start."""
    depth, current, result, i = 0, "", [], start
    in_string = False
    while i < len(text):
        ch = text[i]
        if in_string:
            current += ch
            if ch == "\\":
                current += text[i + 1]
                i += 1
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
            current += ch
        elif ch in "([{":
            depth += 1
            current += ch
        elif ch in ")]}":
            if depth == 0:
                result.append(current.strip())
                return result
            depth -= 1
            current += ch
        elif ch == "," and depth == 0:
            result.append(current.strip())
            current = ""
        else:
            current += ch
        i += 1
    return result


def string_table(text, name):
    """The strings of an array or string initialised in this file."""
    match = re.search(r"\b" + re.escape(name) + r"\s*(?:\[[^\]]*\])?\s*=\s*\{([^}]*)\}", text)
    if match:
        return [s for s in re.findall(r'"([^"]*)"', match.group(1))]
    match = re.search(r"\b" + re.escape(name) + r'\s*=\s*"([^"]*)"', text)
    if match:  # a string of one-letter parts ("xyz")
        return list(match.group(1))
    return None


def loop_values(text, name):
    match = re.search(r"for\s*\(\s*const\s+char\s*\*\s*" + re.escape(name) +
                      r"\s*:\s*\{([^}]*)\}", text)
    return re.findall(r'"([^"]*)"', match.group(1)) if match else None


def is_parameter(text, name):
    return re.search(r"(?:std::string\s*&|char\s*\*)\s*" + re.escape(name) + r"\s*[,)]",
                     text) is not None


def keys_of(expr, text, where, typed=False):
    """The keys an argument names, or raise ValueError."""
    expr = expr.strip()
    parts = [p.strip() for p in split_plus(expr)]
    suffix = ""
    if len(parts) == 2 and TYPE_SUFFIX.match(parts[1]):
        suffix, parts = "<t>", parts[:1]
    if typed:
        suffix = "<t>"
    if len(parts) == 1:
        p = parts[0]
        if re.fullmatch(r"(?:%s)\(.*\)" % "|".join(HELPERS), p, flags=re.S):
            return []  # the helper's call is read on its own
        if re.fullmatch(r"\w+\.key", p) and "RendererKey" in text:
            return []  # the table of keys, read on its own
        m = re.fullmatch(r'(?:std::string\()?"([^"]*)"\)?', p)
        if m:
            return [m.group(1) + suffix]
        m = re.fullmatch(r"(\w+)\[[^\]]*\]", p)
        if m:
            table = string_table(text, m.group(1))
            if table is not None:
                return [k + suffix for k in table]
        m = re.fullmatch(r"\w+", p)
        if m:
            values = loop_values(text, p)
            if values is not None:
                return [k + suffix for k in values]
            if is_parameter(text, p):
                return []  # a helper's own read: its callers name the key
    if len(parts) == 2:
        first = keys_of(parts[0], text, where)
        m = re.fullmatch(r"(\w+)\[[^\]]*\]", parts[1])
        table = string_table(text, m.group(1)) if m else None
        if table is not None:
            return [f + t for f in first for t in table]
    raise ValueError("%s: cannot tell the key of '%s'" % (where, expr))


def split_plus(expr):
    depth, current, parts, in_string = 0, "", [], False
    for ch in expr:
        if in_string:
            in_string = ch != '"'
        elif ch == '"':
            in_string = True
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "+" and depth == 0:
            parts.append(current)
            current = ""
            continue
        current += ch
    parts.append(current)
    return parts


def keys_in_code(root):
    found, problems = {}, []
    files = []
    for source in SOURCES:
        path = os.path.join(root, source)
        if os.path.isfile(path):
            files.append(path)
        for folder, _, names in os.walk(path):
            files += [os.path.join(folder, n) for n in names if n.endswith(EXTENSIONS)]
    for path in sorted(files):
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8") as handle:
            text = strip_comments(handle.read())
        calls = [(m.end(), 0, None) for m in READ_CALL.finditer(text)]
        calls += [(m.end(), HELPERS[m.group(1)], m.group(1))
                  for m in HELPER_CALL.finditer(text)]
        for end, index, helper in calls:
            line = text.count("\n", 0, end) + 1
            where = "%s:%d" % (rel, line)
            args = arguments(text, end)
            # A helper's definition, not a call.
            before = text[:end - len(helper) - 1] if helper else ""
            if helper and re.search(r"(?:\w[\w:<>]*[\s*&]+|\]\s*)$", before) \
                    and re.match(r"[^;{]*\)\s*(?:const\s*)?(?:->[^{]*)?\{", text[end:]):
                continue
            if len(args) <= index:
                continue
            try:
                typed = helper in ("replace", "typeKey")
                for key in keys_of(args[index], text, where, typed):
                    found.setdefault(key, where)
            except ValueError as error:
                problems.append(str(error))
    # The viewer's table of the column keys it reads from the same file.
    for path in files:
        with open(path, encoding="utf-8") as handle:
            text = strip_comments(handle.read())
        for table in re.finditer(r"RendererKey\s+\w+\[\]\s*=\s*\{(.*?)\};", text, flags=re.S):
            for key in re.findall(r'\{\s*"([^"]+)"\s*,', table.group(1)):
                found.setdefault(key, os.path.relpath(path, root))
    # A key of the first type written out (size_fac0) is the typed key.
    for key in list(found):
        m = re.fullmatch(r"(.*\D)\d+", key)
        if m and m.group(1) + "<t>" in found:
            del found[key]
    return found, problems


def keys_in_list(root):
    keys = {}
    with open(os.path.join(root, LIST), encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            if not line.strip() or line.startswith("#"):
                continue
            key = line.split()[0]
            if key in keys:
                print("%s:%d: '%s' is listed twice" % (LIST, number, key))
                keys[key] = -1
            else:
                keys[key] = number
    return keys


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    code, problems = keys_in_code(root)
    listed = keys_in_list(root)
    for problem in problems:
        print(problem)
    missing = sorted(set(code) - set(listed))
    stale = sorted(set(listed) - set(code))
    for key in missing:
        print("%s reads '%s', which %s does not list" % (code[key], key, LIST))
    for key in stale:
        print("%s:%d lists '%s', which no code reads" % (LIST, listed[key], key))
    bad = problems or missing or stale or -1 in listed.values()
    if not bad:
        print("%d keys, all listed" % len(code))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
