#!/usr/bin/env python3
"""Interim whole-output check (until the shared one is available): runs a
program and compares its standard output, standard error and exit status
with expected files. An expected line beginning with "re:" is a regular
expression the whole actual line must match.

Usage: interim_check_output.py [--stdout F] [--stderr F] [--exit N] [--env V=X]... -- PROGRAM ARGS...
"""
import os
import re
import subprocess
import sys


def matches(expected_path, actual, stream):
    expected = open(expected_path, encoding="utf-8").read() if expected_path else ""
    exp_lines = expected.splitlines()
    act_lines = actual.splitlines()
    ok = len(exp_lines) == len(act_lines)
    for e, a in zip(exp_lines, act_lines):
        good = re.fullmatch(e[3:], a) is not None if e.startswith("re:") else e == a
        if not good:
            ok = False
            print("%s differs:\n  expected: %r\n  actual:   %r" % (stream, e, a))
            break
    if not ok:
        print("---- whole %s ----\n%s----" % (stream, actual))
    return ok


def main(argv):
    sep = argv.index("--")
    opts, command = argv[1:sep], argv[sep + 1:]
    stdout_file = stderr_file = None
    status = 0
    env = dict(os.environ)
    i = 0
    while i < len(opts):
        key, value = opts[i], opts[i + 1]
        if key == "--stdout":
            stdout_file = value
        elif key == "--stderr":
            stderr_file = value
        elif key == "--exit":
            status = int(value) & 255
        elif key == "--env":
            name, _, val = value.partition("=")
            env[name] = val
        i += 2
    proc = subprocess.run(command, capture_output=True, env=env, timeout=120)
    ok = matches(stdout_file, proc.stdout.decode("utf-8", "replace"), "stdout")
    ok = matches(stderr_file, proc.stderr.decode("utf-8", "replace"), "stderr") and ok
    if proc.returncode & 255 != status:
        print("exit status %d, expected %d" % (proc.returncode & 255, status))
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
