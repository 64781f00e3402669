#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small input of the target's own layout (see the comment at the
top of each fuzz/<target>.cc). Run it again after changing a layout; the
files it writes replace the old ones of the same name.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ETX = b"\x03"
A = b"\x01"  # Ctrl-A


def field(text, width):
    text = text[:width]
    return text + ETX * (width - len(text))


# A snapshot file (vostrel-files(5)): the header, the previous and the
# current snapshot, each its records and its index, and the trailer, with
# their checks.
def snapshot_check(data):
    mask = (1 << 64) - 1
    a, b = 0x5653534E41505331, 0x0056534E41505332
    for i in range(0, len(data), 8):
        a = (a + struct.unpack("<Q", data[i:i + 8].ljust(8, b"\0"))[0]) & mask
        b = (b + a) & mask
    return a ^ (((b << 32) | (b >> 32)) & mask)


def snapshot_records(rows):
    """A snapshot's records, then its index: an entry for the first record
    and every 4096th after it."""
    out, index = b"", b""
    for i, (number, name, values) in enumerate(rows):
        if i % 4096 == 0:
            index += struct.pack("<IIQ", number, i, len(out))
        out += struct.pack("<I", number) + bytes([len(name)]) + name
        for v in values:
            z = ((v << 1) ^ (v >> 63)) & ((1 << 64) - 1)
            while z >= 0x80:
                out += bytes([(z & 0x7F) | 0x80])
                z >>= 7
            out += bytes([z])
    return out, index


def snapshot(previous, current, kind=3, categories=(1, 2, 3, 4, 5, 6)):
    header = (b"VOSTSNAP" + struct.pack("<H", 2) + bytes([kind, len(categories)]) +
              bytes(categories)).ljust(32, b"\0")
    prev, cur = snapshot_records(previous), snapshot_records(current)

    def descriptor(date, taken, count, data):
        records, index = data
        return struct.pack("<IIqIIQQ", date, 0, taken, count, 0, len(records),
                           snapshot_check(records + index))
    trailer = descriptor(20270201, 1000, len(current), cur) + \
        descriptor(20270101 if previous else 0, 500 if previous else 0, len(previous), prev)
    trailer += struct.pack("<Q", snapshot_check(header + trailer)) + b"VOSTSEND"
    return header + b"".join(prev) + b"".join(cur) + trailer


with open(os.path.join(HERE, "..", "examples", "vostrel-event.ini"), "rb") as example:
    EXAMPLE_SETTINGS = example.read()


def user(name, level=b"10", posts=b"0", flags=b"00000000", logons=b"5", minutes=b"60",
         uploads=b"1000", downloads=b"2000", credits=b"500", length=834):
    r = bytearray(ETX * 834)

    def put(offset, width, text):
        r[offset:offset + width] = field(text, width)
    put(0, 25, name)
    put(388, 10, logons)
    put(398, 20, minutes)
    put(418, 27, posts)
    put(445, 15, uploads)
    put(460, 15, downloads)
    put(475, 22, credits)
    put(497, 2, level)
    put(538, 8, flags)
    return bytes(r[:length])


def pstr(data):
    """A length byte and the bytes."""
    return bytes([len(data)]) + data


def tab_user(number, name, level=b"10", misc=b"0", counter=b"0", fields=68, line_end=b"\n"):
    """A user.tab record: TAB-separated fields, TAB padding, LF at 999."""
    f = [b"0"] * 68
    f[0] = b"%d" % number
    f[1] = name
    f[16] = misc
    f[49] = level
    for n in (32, 34, 37, 42, 44, 56):
        f[n] = counter
    line = b"".join(x + b"\t" for x in f[:fields])[:999]
    return line + b"\t" * (999 - len(line)) + line_end


def xtrn(programs=(b"Tetris", b"Door Game"), term=b"Y", dirs=(b"", b""), lines=None,
         line_end=b"\r\n"):
    values = [
        b"Sysop", b"The Test Board", b"The Sysop", b"The Guru", dirs[0], dirs[1],
        b"4", b"1", b"3600", term, b"24", b"1000", b"90", b"", b"ABCDEFGH", b"X", b"1",
        b"123456789012", b"0", b"20", b"1F", b"22", b"Y", b"n",
        b"text40 one", b"text40 two", b"text40 three", b"text40 four", b"text40 five",
        b"text40 six", b"305419896", str(len(programs)).encode(),
    ] + list(programs) + [
        b"text26 one", b"text26 two", b"text26 three", b"text26 four", b"DEADBEEF",
        b"text30 one", b"text30 two", b"text10", b"text26 five", b"text26 six", b"3",
        b"text25",
    ]
    if lines is not None:
        values = values[:lines]
    return b"".join(v + line_end for v in values)


TITLES = b"".join(line + b"\r\n" for line in [
    b"Top Posters\tthe people who write",
    b"Top Downloaders   ",
    A + b"h" + A + b"cTop Uploaders",
    b"Top Callers",
    b"Top Credit Mongers",
    b"Top Minute Meisters",
    A + b"h" + A + b"c",
    A + b"h" + A + b"y",
    A + b"w",
])

ALL_CODES = b"".join(A + bytes([c]) for c in b"KBGCRMYW04261537HIN-_LPkbgcrmyw hinlpX9") + \
    A + b"\x7f" + A + b"\x80" + A + b"\xff" + A + A


def node(state=3, errors=0, activity=0, user_number=1, rate=0, flags=0, arg=0,
         spare=b"\0\0\0\0"):
    return struct.pack("<BBBHHHH", state, errors, activity, user_number, rate, flags, arg) + spare


def name_index(names, width):
    return b"".join(field(n, width) + b"\r\n" for n in names)


SEEDS = {
    "user_record_fuzz": {
        "posters": bytes([0, 90]) + user(b"Alice", posts=b"12") + user(b"Bob", posts=b"7") +
        user(b"Carol\tnickname", posts=b"12") + user(b"Sysop", level=b"99", posts=b"500"),
        "flags_and_ties": bytes([3, 50]) + user(b"Dave", flags=b"00000001") +
        user(b"Erin", flags=b"00000040", logons=b"9") + user(b"Dave", logons=b"3") +
        user(b"Frank   ", logons=b"3", flags=b"FFFFFFBE"),
        "full_fields_short_last": bytes([4, 20]) +
        user(b"N" * 25, credits=b"9" * 22, level=b" 9") + user(b"Gina", length=400),
        "minutes_negative": bytes([5, 0xF0]) + user(b"Hank", minutes=b"-5", level=b"-9") +
        user(b"Ivy", minutes=b"+2147483648"),
        "empty": bytes([1, 90]),
        "user_tab": bytes([0, 90]) + tab_user(1, b"Alice", counter=b"12") +
        tab_user(2, b"Bob", misc=b"40", counter=b"99") +
        tab_user(3, b"Carol", counter=b"18446744073709551615") +
        tab_user(4, b"Sysop", level=b"255", counter=b"500") + tab_user(5, b"Dan")[:700],
        "user_tab_damaged": bytes([3, 50]) + tab_user(1, b"Eve", counter=b"2147483648") +
        tab_user(7, b"Wrong Number", counter=b"9") + tab_user(3, b"No LF", line_end=b"\t") +
        tab_user(4, b"Short", fields=30) + tab_user(5, b"J\x81rg\xe9n" + b"\x00" + b"x" * 40),
    },
    "xtrn_fuzz": {
        "full": b"\x00" + xtrn(),
        "mono_intrsbbs": b"\x05" + xtrn(term=b"M", programs=()),
        "ends_after_31": b"\x00" + xtrn(lines=31),
        "lf_only_point_dirs": b"\x02" + xtrn(dirs=(b".", b".\\"), line_end=b"\n"),
        "many_programs": b"\x00" + xtrn(programs=[b"P%d" % i for i in range(1, 6)])
        .replace(b"\r\n5\r\n", b"\r\n65535\r\n"),
    },
    "titles_fuzz": {
        "digit": b"\xff" + TITLES + b"\xff" + b"3",
        "twelve": b"\xff" + TITLES + b"\xff" + b"12\r\n",
        "tab_first": b"\xff" + TITLES + b"\xff" + b"\t5",
        "empty_sequence": b"\xff" + TITLES + b"\xff",
        "long_line": b"\xff" + b"T" * 250 + b"\r\n" + TITLES + b"\xff" + b"9",
        "short_titles_no_sequence": b"\xff" + b"Only one line\n",
    },
    "settings_fuzz": {
        "example_and_snapshot": b"\x1e" + EXAMPLE_SETTINGS + b"\x1e" + snapshot(
            [(1, b"Ann", [5, 0, 0, 1, 2, 3]), (2, b"Ben", [70, 1, 1, 1, 1, 1])],
            [(1, b"Ann", [9, 0, 0, 2, 2, 3]), (3, b"Cat", [-1, 2 ** 40, 0, 1, 1, -2 ** 63])]),
        "errors": b"\x1e" + b"user_file = u\n[a]\ncategory = emails\nout = o\nplaces = 101\n",
        "sections": b"\x1e" + b"user_file=u\nexclude=a,b\n[x]\ncategory=p\nout=o\n"
        b"period=last week\ntotals=yes\n[y]\ncategory=$\nout=p\nexclude_flags1=AZ\n"
        b"renditions=json mon\n",
        "current_only": b"\x1e" + b"user_file=u\n" + b"\x1e" + snapshot(
            [], [(1, b"A", [0, 0, 0, 0, 0, 0])]),
    },
    "console_fuzz": {
        "ansi_colour": b"\x03\x18\x07\x00" + ALL_CODES + b"\r\nline two\n\x0c",
        "ansi_mono": b"\x01\x18\x07\x00" + ALL_CODES,
        "plain_small_screen": b"\x00\x02\x00\x00" + b"a\nb\nc\n" + ALL_CODES,
        "aborted": b"\x03\x18\x07\x01" + b"hidden" + A + b"r",
        "long_line": b"\x03\x00\x0e\x00" + b"x" * 600 + A + b"n",
    },
    "console_paths_fuzz": {
        # The scan's own texts: the progress colour, the skipped-user report
        # and its start; counters of four to ten digits, a report, a report
        # with a name holding a code.
        "scan": b"\x03\x18\x07\x00\x00\x00\x00" + b"\x05" +
        pstr(b"\n" + A + b"h" + A + b"yAnalyzing User #") + pstr(A + b"b") +
        pstr(b"\n" + A + b"h" + A + b"wUser #" + A + b"b") + pstr(b" " + A + b"r") +
        pstr(b" " + A + b"w\nSkipped with Security Level" + A + b"y ") + b"\x00\x00" +
        b"\x02\x01\x44   1" + b"\x02\x01\x44   2" + b"\x02\x01\x4a1234567890" +
        b"\x03\x04\x02\x03\x04\x00" + pstr(b"7") + pstr(b"Dark Rider") + pstr(b"99") +
        b"\x03\x04\x02\x03\x04\x00" + pstr(b"8") + pstr(b"Dark" + A + b"gRider") + pstr(b"5"),
        # A paged screen of six rows near its end, long lines, many digits.
        "paged": b"\x01\x06\x0e\x04\xf0\x01\x02" + b"\x02" + pstr(b"ab\n" + A + b"rc") +
        pstr(b"\b\b" + A + b"g") + b"\x00\x00\x02\x01\x2c123456789012" + b"\x04" +
        pstr(b"x" * 200) + b"\x01" + pstr(b"12\b\b") + b"\x05\x00" + b"\x00\x01",
        "translated_in_full": b"\x03\x00\x07\x00\x00\x00\x00" + b"\x02" +
        pstr(b"up" + A + b"lhere") + pstr(b"a\x0cb" + A + b"\x82") + b"\x00\x00\x00\x01" +
        b"\x02\x00\x23abc" + b"\x03\x02\x00\x01" + pstr(b"fill"),
    },
    "line_editor_fuzz": {
        "ansi_field_edit": struct.pack("<HH", 70, 0x40) + bytes([3, 24, 10, 4, 0]) +
        b"hello world\x1b[D\x1b[D\x1fXY\x1f\x02\x0e\x1c\x05\x08\x17\x09ab\x04\r",
        "plain_keys": struct.pack("<HH", 70, 0) + bytes([0, 24, 10, 4, 0]) +
        b"abc\x08\x08d\x09\x18again\x17\x12\x1b[C\x7f\r",
        "escapes": struct.pack("<HH", 81, 0x41) + bytes([1, 24, 10, 4, 0]) +
        b"text\x1b[1;5C\x1bOH\x1b[3~\x1b[2~\x1b[A\x1bxq\x1b[H\x1b[F\x1b[99z\r",
        "centre": struct.pack("<HH", 70, 0x40) + bytes([3, 24, 10, 4, 0]) + b"words\x16",
        "node_services": struct.pack("<HH", 70, 0x40) + bytes([3, 3, 95, 4, 1]) +
        b"a\x15b\x102\rhi there\rc\x1e\r\r",
        "maxlen_above": struct.pack("<HH", 200, 0x40) + bytes([3, 24, 10, 4, 2]) + b"x" * 90,
        "last_place_insert": struct.pack("<HH", 5, 0x40) + bytes([3, 24, 10, 4, 0]) +
        b"abcd\x1b[D\x1fzz\r",
    },
    "node_status_fuzz": {
        "in_use_download": b"\x03\x02" + node(activity=11, rate=28800, arg=750, flags=0x0808) +
        b"\x00" + name_index([b"Sysop", b"Caller Two"], 25),
        "hidden_anonymous": b"\x03\x01" + node(state=4, errors=3, user_number=2, flags=0x03C5) +
        b"\x00" + name_index([b"Sysop", b"Caller Two"], 30),
        "external_program": b"\x01\x03" + node(activity=8, arg=2) + b"\x0cTetris\nDoors" +
        name_index([b"Sysop"], 25),
        "chat_and_states": b"\x00\x09" + node(state=9, arg=7) + b"\x00",
        "multinode_chat": b"\x03\x04" + node(activity=17, arg=0x0305, user_number=3) + b"\x00" +
        name_index([b"A", b"B", b"\x03" * 25], 25),
        "new_user": b"\x03\x05" + node(state=2, rate=2400) + b"\x00",
    },
    "msg2ans_fuzz": {
        "bulletin": b"\x00\x18\x07" + b"\n" + A + b"h" + A + b"c" + b" " * 31 +
        b"The Vostrel " + A + b"h" + A + b"yV " + A + b"h" + A + b"c2.00 " + A + b"r\r\n" +
        b"\n          Top Posters\r\n  " + A + b"h" + A + b"c Alice  " + A + b"y 12\t" +
        A + b"w Posts\r",
        "all_codes": b"\x03\x18\x0f" + ALL_CODES,
        "ends_in_colour": b"\x00\x00\x00" + A + b"4" + A + b"i" + b"blink" + A,
        "nul_bytes": b"\x00\x00\x00" + b"a\x00b" + A + b"\x00" + A + b"r",
    },
    "html_rendition_fuzz": {
        "bulletin": b"\x00" + b"\r\n" + A + b"h" + A + b"c   Top Ten <Posters> & \xb3\r\n" +
        A + b"n" + A + b"r" + A + b"4 Alice " + A + b"y 12\t" + A + b"w Posts\r\n",
        "mono_fragment": b"\x03" + A + b"r" + A + b"4" + A + b"h" + A + b"ibright" + A + b"n\r\n",
        "screen_codes": b"\x02" + b"old" + A + b"lnew\rN" + A + b"\x82x" + A + b"\xff" + b"y\r\n",
        "long_line": b"\x00" + b"\xdb" * 170 + b"\r\n" + b"x" * 80 + b"\r\n",
        "escapes": b"\x01" + b"\x1b[31m\x1b[2J\x1b[?25l\x1b]0;t\x07<&>\x1b[5" + A,
        "all_codes": b"\x02" + ALL_CODES,
    },
}


def main():
    for target, seeds in SEEDS.items():
        directory = os.path.join(HERE, "corpus", target)
        os.makedirs(directory, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(directory, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
