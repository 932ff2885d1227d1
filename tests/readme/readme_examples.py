#!/usr/bin/env python3
"""The README's examples run as written on the files they name.

Every command of the tool in README.md's indented blocks (a line that starts with `tavdv`)
runs, in the order of the README, in a scratch copy of the files tests/data/readme_files.sh
makes (the same ones `./ci.sh demo` leaves in build/demo/), through bash with the tool first
on PATH; then the Python example, where the module is built. Each must exit 0, or 5 for
`tavdv check` and `tavdv merge`, which say so when damage is found, as the README tells.

usage: readme_examples.py README TOOL FILES_DIR [PYTHON MODULE_DIR]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

DAMAGE_FOUND = 5


def indented_blocks(text):
    """The README's indented code blocks (4 spaces, after a blank line), line by line."""
    blocks, block, previous = [], None, ""
    for line in text.splitlines():
        if line.startswith("    ") and (block is not None or previous.strip() == ""):
            if block is None:
                block = []
                blocks.append(block)
            block.append(line[4:])
        elif line.strip() != "" or block is None:
            block = None
        previous = line
    return blocks


def tool_commands(text):
    commands = []
    for block in indented_blocks(text):
        # A line that ends in a backslash goes on in the next one.
        joined = re.sub(r"\\\n", " ", "\n".join(block))
        commands += [line.strip() for line in joined.splitlines()
                     if line.strip().startswith("tavdv ")]
    return commands


def python_examples(text):
    return re.findall(r"^```python\n(.*?)^```", text, re.S | re.M)


def allowed(command):
    words = command.split()
    return {0, DAMAGE_FOUND} if words[1] in ("check", "merge") else {0}


def main():
    readme, tool, files = sys.argv[1:4]
    python, module = (sys.argv[4], os.path.abspath(sys.argv[5])) if len(sys.argv) > 5 else ("", "")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    commands = tool_commands(text)
    if len(commands) < 10:
        print(f"only {len(commands)} tool examples found in {readme}: the parser is off")
        return 1
    failures = 0
    with tempfile.TemporaryDirectory(prefix="readme_examples.") as scratch:
        for name in os.listdir(files):
            if name.startswith("."):
                continue
            source = os.path.join(files, name)
            copy = shutil.copytree if os.path.isdir(source) else shutil.copyfile
            copy(source, os.path.join(scratch, name))
        bin_dir = os.path.join(scratch, ".bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(tool), os.path.join(bin_dir, "tavdv"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        runs = [(c, ["bash", "-c", c], allowed(c)) for c in commands]
        if python and os.path.isdir(module):
            env["PYTHONPATH"] = module
            runs += [(f"the Python example {i + 1}", [python, "-c", code], {0})
                     for i, code in enumerate(python_examples(text))]
        for what, argv, codes in runs:
            done = subprocess.run(argv, cwd=scratch, env=env, capture_output=True, text=True,
                                  timeout=120)
            ok = done.returncode in codes
            print(f"{'ok  ' if ok else 'FAIL'} [{done.returncode}] {what}")
            if not ok:
                failures += 1
                print(done.stdout[-2000:] + done.stderr[-2000:])
    print(f"{len(runs) - failures} of {len(runs)} examples ran")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
