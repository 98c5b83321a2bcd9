#!/usr/bin/env python3
"""Runs a program and compares its whole standard output, standard error and
exit status with what is expected; prints a readable diff of each mismatch.

  check_output.py [--stdin F] [--stdout F] [--stderr F] [--exit N]
                  [--env VAR=VALUE]... -- program args...

A missing --stdout or --stderr file means that stream must be empty. In an
expected file, a line beginning with "re:" is a Python regular expression that
the whole actual line must match; every other line must match exactly.
"""
import argparse
import difflib
import os
import re
import signal
import subprocess
import sys

PATTERN_PREFIX = "re:"


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "surrogateescape")


def split_lines(text):
    """The lines of text, and whether the last one ends with a line feed."""
    lines = text.split("\n")
    ends_with_newline = lines[-1] == ""
    if ends_with_newline:
        lines.pop()
    return lines, ends_with_newline or not text


def line_matches(expected, actual):
    if expected.startswith(PATTERN_PREFIX):
        try:
            return re.fullmatch(expected[len(PATTERN_PREFIX):], actual) is not None
        except re.error as e:
            raise SystemExit(f"bad pattern {expected!r}: {e}")
    return expected == actual


def compare(stream, expected_text, actual_text):
    """A report of the differences, or "" when the stream is as expected."""
    want, want_end = split_lines(expected_text)
    have, have_end = split_lines(actual_text)
    if len(want) == len(have) and all(map(line_matches, want, have)):
        if want_end == have_end:
            return ""
        missing = "does not end" if want_end else "ends"
        return f"{stream}: the last line {missing} with a line feed, unlike the expected text\n"
    # Pattern lines that match show as the actual text, so the diff points at
    # the real differences only.
    shown = [have[i] if i < len(have) and w.startswith(PATTERN_PREFIX) and line_matches(w, have[i])
             else w for i, w in enumerate(want)]
    diff = difflib.unified_diff(shown, have, f"expected {stream}", f"actual {stream}",
                                lineterm="")
    return "\n".join(diff) + "\n"


def describe_status(code):
    if code < 0:
        try:
            name = signal.Signals(-code).name
        except ValueError:
            name = "unknown signal"
        return f"killed by signal {-code} ({name})"
    return f"exit status {code}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stdin")
    parser.add_argument("--stdout")
    parser.add_argument("--stderr")
    parser.add_argument("--exit", type=int, default=0)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no program given")

    env = dict(os.environ)
    for setting in args.env:
        name, _, value = setting.partition("=")
        env[name] = value
    stdin = open(args.stdin, "rb") if args.stdin else subprocess.DEVNULL
    try:
        done = subprocess.run(command, stdin=stdin, capture_output=True, env=env)
    except OSError as e:
        print(f"cannot run {command[0]}: {e.strerror}")
        return 1

    report = []
    expected_exit = args.exit & 0xFF
    if done.returncode != expected_exit:
        report.append(f"{describe_status(done.returncode)}, expected exit status {expected_exit}\n")
    for stream, path, actual in (("stdout", args.stdout, done.stdout),
                                 ("stderr", args.stderr, done.stderr)):
        expected = read_text(path) if path else ""
        difference = compare(stream, expected, actual.decode("utf-8", "surrogateescape"))
        if difference:
            report.append(difference)
    if not report:
        return 0
    print("command: " + " ".join(command))
    for part in report:
        sys.stdout.write(part.encode("utf-8", "surrogateescape").decode("utf-8", "replace"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
