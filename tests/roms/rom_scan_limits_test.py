#!/usr/bin/env python3
"""The build takes a file as a game's dump only from 128 KiB to 4 MiB.

Each size runs the scan alone in its own folder (two dumps for one game stop
the build), with a patch file whose one expect row every generated file
satisfies, so only the size decides whether the slot gets the file.
"""
import os
import shutil
import subprocess
import sys

CASES = [  # size in bytes, taken
    (131071, False),
    (131072, True),
    (131073, True),
    (4194303, True),
    (4194304, True),
    (4194305, False),
]
SITE = 0x200
WORDS = bytes.fromhex("4E75 33FC".replace(" ", ""))


def run(tool, work, size):
    root = os.path.join(work, str(size))
    shutil.rmtree(root, ignore_errors=True)
    roms, out = os.path.join(root, "roms"), os.path.join(root, "out")
    os.makedirs(roms)
    patches = os.path.join(root, "test.patches")
    with open(patches, "w") as f:
        f.write("0x%06X expect 4E75 33F?\n" % SITE)
    data = bytearray(size)
    data[SITE:SITE + len(WORDS)] = WORDS
    with open(os.path.join(roms, "dump.bin"), "wb") as f:
        f.write(data)
    r = subprocess.run([tool, "--dir", roms, "--out", out, "--slot", "tst=" + patches],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return None, r.stdout + r.stderr
    slot = os.path.join(out, "tst.bin")
    taken = os.path.getsize(slot)
    shutil.rmtree(root, ignore_errors=True)
    return taken, r.stdout + r.stderr


def main():
    tool, work = sys.argv[1:3]
    failed = 0
    for size, want in CASES:
        got, log = run(tool, work, size)
        if got is None:
            print("FAIL %d: the scan stopped the build:\n%s" % (size, log))
            failed += 1
            continue
        want_size = size if want else 0
        if got != want_size:
            print("FAIL %d: slot holds %d bytes, expected %d\n%s" % (size, got, want_size, log))
            failed += 1
        elif not want and "dump.bin" not in log:
            print("FAIL %d: refused without naming the file\n%s" % (size, log))
            failed += 1
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
