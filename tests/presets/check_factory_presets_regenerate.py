#!/usr/bin/env python3
"""Regenerates the factory presets into a temporary folder and compares them,
byte for byte, with the committed documents (and the set of file names)."""

import filecmp
import os
import subprocess
import sys
import tempfile


def main(root):
    generator = os.path.join(root, "resources", "design", "make_factory_presets.py")
    committed = os.path.join(root, "resources", "presets")
    with tempfile.TemporaryDirectory() as fresh:
        subprocess.run([sys.executable, generator, "--out", fresh], check=True)
        made = sorted(f for f in os.listdir(fresh) if f.endswith(".json"))
        kept = sorted(f for f in os.listdir(committed) if f.endswith(".json"))
        problems = ["only generated: " + f for f in sorted(set(made) - set(kept))]
        problems += ["only committed: " + f for f in sorted(set(kept) - set(made))]
        problems += ["differs: " + f for f in sorted(set(made) & set(kept))
                     if not filecmp.cmp(os.path.join(fresh, f), os.path.join(committed, f), shallow=False)]
    for line in problems:
        print(line)
    print("%d documents regenerated, %d problems" % (len(made), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")))
