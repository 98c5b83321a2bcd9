#!/usr/bin/env python3
"""Compares the header decoder with Python's email.header.decode_header on
the benchmark's subject list, and reports the stripper's ratios, in one run.

  compare_decoder.py <build>/bench/mailsubject_bench
"""
import email.header
import json
import os
import subprocess
import sys
import tempfile
import time


def python_decode(header):
    text = ""
    for value, charset in email.header.decode_header(header):
        text += value if isinstance(value, str) else value.decode(charset or "ascii", "replace")
    return text


def main():
    bench = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "subjects.txt")
        subprocess.run([bench, "--write-subjects", path], check=True)
        with open(path, encoding="utf-8") as f:
            subjects = [line.rstrip("\n").replace("\\r\\n", "\r\n") for line in f]
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for subject in subjects:
            python_decode(subject)
        best = min(best, time.perf_counter() - start)
    python_rate = len(subjects) / best

    result = subprocess.run([bench, "--benchmark_format=json"], check=True, stdout=subprocess.PIPE)
    rates = {b["name"]: b["items_per_second"] for b in json.loads(result.stdout)["benchmarks"]}
    ours = rates["BM_DecodeHeader_All"]
    print(f"subjects: {len(subjects)}")
    for name, rate in rates.items():
        print(f"{name:24s} {rate / 1e6:8.2f} M subjects/s")
    print(f"{'python decode_header':24s} {python_rate / 1e6:8.2f} M subjects/s")
    print(f"decoder / python decode_header: {ours / python_rate:.1f}x")
    print(f"skip-Re loop / NS_MsgStripRE plain: {rates['BM_SkipReLoop_Plain'] / rates['BM_StripRE_Plain']:.1f}x")
    print(f"NS_MsgStripRE plain / encoded: {rates['BM_StripRE_Plain'] / rates['BM_StripRE_Encoded']:.1f}x")


if __name__ == "__main__":
    main()
