#!/usr/bin/env python3
"""Round trips of the header encoder and decoder through Python's own RFC 2047
code (email.header), an independent implementation:

- texts generated in several charsets are encoded by ours and decoded by
  email.header.decode_header, which must give the text back; every line must
  keep to the line length, the first counting the field name;
- texts encoded by email.header.Header are decoded by ours.

  roundtrip_test.py <mime_codec_helper>
"""
import email.header
import random
import subprocess
import sys

FIELD_NAME = 9
WORD_SIZE = 72

ASCII = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
PUNCTUATION = " .,:;!?=_-+*/()<>@\"'[]\t"
REPERTOIRES = {
    "ISO-8859-1": "æøåéüßÆØÅÉÜ¡¿«»",
    "windows-1252": "€‚ƒ„…†‡ˆ‰Š‹ŒŽ''""•–—",
    "ISO-8859-7": "αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔ",
    "KOI8-R": "абвгдежзийклмнопрстуфхцчшщъыьэюяАБВ",
    "Shift_JIS": "日本語のテキストを書くカタカナひらがな",
    "ISO-2022-JP": "日本語のテキストを書くカタカナひらがな",
    "EUC-KR": "한국어텍스트입니다가나다라마바사",
    "GB2312": "中文文本测试简体字汉语",
    "Big5": "中文繁體字測試漢語",
    "UTF-8": "æøå€日本語한국어中文αβγабв😀🎉\u0301",
}


def random_text(rng, repertoire):
    length = rng.randint(1, 120)
    pool = ASCII + PUNCTUATION + repertoire * 3
    text = "".join(rng.choice(pool) for _ in range(length))
    return text


def python_decode(header):
    parts = email.header.decode_header(header)
    text = ""
    for value, charset in parts:
        if isinstance(value, str):
            text += value
        else:
            text += value.decode(charset or "ascii")
    return text


class Helper:
    def __init__(self, path):
        self.path = path
        self.requests = []

    def run(self):
        data = "".join(line + "\n" for line in self.requests)
        result = subprocess.run([self.path], input=data.encode(), stdout=subprocess.PIPE, check=True)
        return result.stdout.decode().splitlines()


def check_lines(encoded):
    problems = []
    lines = encoded.split("\r\n")
    if len(lines[0]) + FIELD_NAME > WORD_SIZE:
        problems.append(f"first line too long: {lines[0]!r}")
    for line in lines[1:]:
        if not line.startswith(" ") or len(line) > WORD_SIZE:
            problems.append(f"bad continuation line: {line!r}")
    return problems


def main():
    helper_path = sys.argv[1]
    rng = random.Random(2047)
    cases = []
    for charset, repertoire in REPERTOIRES.items():
        for _ in range(60):
            cases.append((charset, random_text(rng, repertoire)))
    # Characters the charset cannot hold: UTF-8 is used instead.
    for _ in range(20):
        cases.append(("ISO-8859-1", random_text(rng, "€日😀")))
    cases.append(("ISO-8859-1", "Æblegrød"))
    cases.append(("UTF-8", "=?UTF-8?Q?not_a_word?="))
    cases.append(("NO-SUCH-CHARSET", "x é y"))

    helper = Helper(helper_path)
    for charset, text in cases:
        helper.requests.append(f"E {charset} {FIELD_NAME} {WORD_SIZE} {text.encode().hex()}")

    # The other way: Python's encoder, our decoder.
    python_encoded = []
    for charset, repertoire in REPERTOIRES.items():
        # Python writes these under names of its own ("eucgb2312_cn",
        # "big5_tw") that no other decoder knows.
        if charset in ("windows-1252", "GB2312", "Big5"):
            continue
        for _ in range(30):
            text = random_text(rng, repertoire).replace("\t", " ")
            try:
                header = email.header.Header(text, charset.lower(), header_name="Subject").encode()
            except (UnicodeError, LookupError):
                continue
            # White space before the first word follows the field name and
            # is no part of the value.
            header = header.lstrip()
            python_encoded.append((text, header))
            helper.requests.append(f"D {header.encode().hex()}")

    answers = helper.run()
    failures = []
    for (charset, text), answer in zip(cases, answers):
        if answer == "ERROR":
            failures.append(f"{charset}: encoder refused {text!r}")
            continue
        encoded = bytes.fromhex(answer).decode("ascii", "replace")
        failures += [f"{charset}: {p}" for p in check_lines(encoded)]
        try:
            decoded = python_decode(encoded)
        except Exception as e:  # noqa: BLE001 - any decoder error is a failure
            failures.append(f"{charset}: Python could not decode {encoded!r}: {e}")
            continue
        if decoded != text:
            failures.append(f"{charset}: {text!r} -> {encoded!r} -> {decoded!r}")
    for (text, header), answer in zip(python_encoded, answers[len(cases):]):
        decoded = bytes.fromhex(answer).decode("utf-8")
        if decoded != text:
            failures.append(f"our decoder: {header!r} -> {decoded!r}, expected {text!r}")

    total = len(cases) + len(python_encoded)
    for failure in failures[:30]:
        print(failure)
    print(f"{total - len(failures)} of {total} round trips passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
