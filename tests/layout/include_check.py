#!/usr/bin/env python3
"""The shell's include rules, checked over the #include lines.

- Screens (shell/screens/) and overlays (shell/overlays/) never include the
  frame loop, start-up or presentation, and never each other: a screen no
  other screen and no overlay, an overlay no screen.
- The core (the modules directly in shell/) never includes a screen, an
  overlay or the three modules above them.
- No circle of includes between the shell's modules (a module is a header
  and its source file together).

Usage: include_check.py ROOT   (the source tree; exit status 1 on a fault)
       include_check.py --self-test
"""
import os
import re
import sys
import tempfile

TOP = {"shell/frameloop", "shell/startup", "shell/present"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"(shell/[^"]+)\.(?:h|hpp)"', re.M)


def modules(root):
    """Module name -> set of shell modules its header and source include."""
    graph = {}
    base = os.path.join(root, "shell")
    for folder, _, files in os.walk(base):
        for f in files:
            stem, ext = os.path.splitext(f)
            if ext not in (".h", ".cpp"):
                continue
            path = os.path.join(folder, f)
            name = os.path.relpath(os.path.join(folder, stem), root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as fh:
                deps = set(INCLUDE.findall(fh.read()))
            deps.discard(name)
            graph.setdefault(name, set()).update(deps)
    return graph


def area(name):
    if name.startswith("shell/screens/"):
        return "screens"
    if name.startswith("shell/overlays/"):
        return "overlays"
    if name in TOP:
        return "top"
    if name.count("/") == 1:
        return "core"
    return "other"


def rule_faults(graph):
    faults = []
    for m, deps in sorted(graph.items()):
        a = area(m)
        for d in sorted(deps):
            b = area(d)
            bad = False
            if a in ("screens", "overlays") and b == "top":
                bad = True
            elif a == "screens" and b in ("screens", "overlays"):
                bad = True
            elif a == "overlays" and b == "screens":
                bad = True
            elif a == "core" and b in ("top", "screens", "overlays"):
                bad = True
            if bad:
                faults.append("%s (%s) includes %s (%s)" % (m, a, d, b))
    return faults


def cycles(graph):
    """Every strongly connected group of more than one module."""
    index, low, on, stack, out = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in graph:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                out.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def check(root):
    graph = modules(root)
    faults = rule_faults(graph)
    faults += ["include circle: " + " <-> ".join(c) for c in cycles(graph)]
    return faults


def self_test():
    """Each rule, broken once in a small tree, is reported; a clean tree is not."""
    clean = {
        "shell/ui.h": "",
        "shell/settings.h": "",
        "shell/settings.cpp": '#include "shell/settings.h"\n',
        "shell/frameloop.cpp": '#include "shell/screens/launcher.h"\n#include "shell/overlays/overlays.h"\n',
        "shell/screens/launcher.h": "",
        "shell/screens/launcher.cpp": '#include "shell/screens/launcher.h"\n#include "shell/ui.h"\n',
        "shell/screens/menu.cpp": '#include "shell/settings.h"\n',
        "shell/overlays/overlays.h": "",
        "shell/overlays/hud.cpp": '#include "shell/overlays/overlays.h"\n',
    }
    broken = {
        "screen includes the frame loop": ("shell/screens/menu.cpp", '#include "shell/frameloop.h"\n'),
        "screen includes another screen": ("shell/screens/menu.cpp", '#include "shell/screens/launcher.h"\n'),
        "screen includes an overlay": ("shell/screens/menu.cpp", '#include "shell/overlays/overlays.h"\n'),
        "overlay includes a screen": ("shell/overlays/hud.cpp", '#  include "shell/screens/launcher.h"\n'),
        "overlay includes presentation": ("shell/overlays/hud.cpp", '#include "shell/present.h"\n'),
        "core includes a screen": ("shell/ui.h", '#include "shell/screens/launcher.h"\n'),
        "circle in the core": ("shell/ui.h", '#include "shell/settings.h"\n'),
    }
    ok = True
    with tempfile.TemporaryDirectory() as d:
        def write(files):
            for rel, text in files.items():
                p = os.path.join(d, rel)
                os.makedirs(os.path.dirname(p), exist_ok=True)
                with open(p, "w") as fh:
                    fh.write(text)
        write(clean)
        if check(d):
            print("self-test: clean tree reported:", check(d))
            ok = False
        # The circle needs a way back: settings includes ui.
        write({"shell/settings.cpp": '#include "shell/settings.h"\n#include "shell/ui.h"\n'})
        if check(d):
            print("self-test: one-way include reported:", check(d))
            ok = False
        for what, (rel, line) in broken.items():
            write(clean)
            write({"shell/settings.cpp": '#include "shell/settings.h"\n#include "shell/ui.h"\n'})
            write({rel: clean.get(rel, "") + line})
            if not check(d):
                print("self-test: not reported:", what)
                ok = False
    print("self-test", "passed" if ok else "FAILED")
    return ok


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return 0 if self_test() else 1
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults = check(argv[1])
    for f in faults:
        print(f)
    if faults:
        return 1
    print("shell include rules hold (%d modules)" % len(modules(argv[1])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
