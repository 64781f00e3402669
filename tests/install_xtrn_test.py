#!/usr/bin/env python3
"""Checks the board installer's file, examples/install-xtrn.ini, as far as it
can be checked away from a board: that every line is one the board's
installer reads, that its entries register what the README's set-up guide
registers by hand, and that their command lines, with the board's specifiers
put in as the board puts them in, run the installed programs on a sample
board and make the bulletins.

    tests/install_xtrn_test.py INI README BIN_DIR MKBOARD BOARD_DESCRIPTION PROGRAM...

PROGRAM... are the programs the package installs, BIN_DIR the directory they
were built in. Exits with 1 and names every fault found, 0 when there is none.
"""

import configparser
import os
import re
import subprocess
import sys
import tempfile

HEADER_KEYS = {"Name", "Desc", "By", "Cats", "Subs", "Inst"}
HEADER_REQUIRED = HEADER_KEYS - {"Inst"}
SECTION_KEYS = {
    "prog": {"name", "cmd", "type", "settings", "execution_ars", "required", "note"},
    "event": {"name", "cmd", "settings", "days", "time"},
    "copy": {"dest"},
}
FLAGS = {"XTRN_NATIVE", "XTRN_MULTIUSER", "XTRN_ANSI", "XTRN_LWRCASE", "XTRN_NODISPLAY",
         "XTRN_STDIO"}
DROP_FILE_TYPES = {"XTRN_DOOR32", "XTRN_WWIV", "XTRN_SBBS"}
# The board's command-line specifiers and what each becomes on a board laid
# out as mkboard lays it out: directories with their closing separator.
SPECIFIERS = {"j": "data/", "k": "ctrl/", "z": "text/", "n": "node1/", "!": "exec/",
              "f": "node1/XTRN.DAT", ".": ""}
DIRECTORY_SPECIFIERS = {"j", "k", "z", "n", "!"}
EVERY_DAY = 0x7F  # bits 0 (Sunday) to 6 (Saturday)
EVENT_CATEGORIES = {"P": "posters", "D": "downloaders", "U": "uploaders", "C": "callers",
                    "$": "credits", "M": "minutes"}

faults = []


def fault(text):
    faults.append(text)


def read_ini(path):
    """The header lines (a dict) and the sections (a ConfigParser). Every
    line must be a comment, empty, a header line before the first section,
    a section heading or a key = value line."""
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    header = {}
    body_start = len(lines)
    for number, line in enumerate(lines):
        if line.startswith("["):
            body_start = number
            break
        if not line.strip() or line.startswith(";"):
            continue
        match = re.fullmatch(r"([A-Za-z]+):\s*(\S.*)", line)
        if not match:
            fault(f"line {number + 1}: not a header line: {line!r}")
            continue
        key, value = match.groups()
        if key not in HEADER_KEYS:
            fault(f"line {number + 1}: header {key} is not one the installer reads")
        if key in header:
            fault(f"line {number + 1}: header {key} given twice")
        header[key] = value
    parser = configparser.ConfigParser(delimiters=("=",), comment_prefixes=(";",),
                                       inline_comment_prefixes=None, strict=True,
                                       interpolation=None, empty_lines_in_values=False)
    parser.optionxform = str  # keys as written: the installer's are lower case
    try:
        parser.read_string("\n".join(lines[body_start:]), source=path)
    except configparser.Error as error:
        fault(f"not read as INI: {error}")
    return header, parser


def check_header(header):
    for key in sorted(HEADER_REQUIRED - header.keys()):
        fault(f"no {key}: line at the top")
    if "Inst" in header and not re.fullmatch(r"\d{4}/\d{2}/\d{2}", header["Inst"]):
        fault(f"Inst: {header['Inst']!r} is not a date YYYY/MM/DD")


def check_sections(parser):
    """Every section is [prog:CODE], [event:CODE] or [copy:FILE] with its own
    keys; every code at most 8 letters and digits, no two alike."""
    codes = {}
    for section in parser.sections():
        kind, _, code = section.partition(":")
        if kind not in SECTION_KEYS or not code:
            fault(f"[{section}] is not a section the installer reads")
            continue
        for key in parser[section]:
            if key not in SECTION_KEYS[kind]:
                fault(f"[{section}] {key} is not a key of a {kind} section")
        if kind == "copy":
            continue
        if not re.fullmatch(r"[A-Za-z0-9]{1,8}", code):
            fault(f"[{section}] code {code!r} is not 1 to 8 letters and digits")
        if code.upper() in codes:
            fault(f"[{section}] code {code} is also that of [{codes[code.upper()]}]")
        codes[code.upper()] = section
        settings = parser[section].get("settings")
        for flag in settings.split("|") if settings is not None else []:
            if flag.strip() not in FLAGS:
                fault(f"[{section}] settings: {flag.strip()!r} is not a known flag")
        if "type" in parser[section] and parser[section]["type"] not in DROP_FILE_TYPES:
            fault(f"[{section}] type {parser[section]['type']!r} is not a known drop file type")
        for key in ("name", "cmd"):
            if not parser[section].get(key, "").strip():
                fault(f"[{section}] has no {key}")


def check_command(section, cmd, programs):
    """The command line names one of the package's programs, followed by %.
    so that it is found as NAME on Linux and NAME.exe on Windows, and uses
    only the documented specifiers, no directory one in quotes (on Windows
    "%j" ends in \\", which joins the next argument)."""
    words = cmd.split()
    if not words or not words[0].endswith("%.") or words[0][:-2] not in programs:
        fault(f"[{section}] cmd does not begin with one of {sorted(programs)} and %.: {cmd!r}")
    for match in re.finditer(r"%(.?)", cmd):
        letter = match.group(1)
        if letter not in SPECIFIERS:
            fault(f"[{section}] cmd: %{letter} is not a documented specifier")
        elif letter == "." and match.end() != len(words[0]):
            fault(f"[{section}] cmd: %. stands elsewhere than after the program's name")
    if re.search(r'"%[' + re.escape("".join(DIRECTORY_SPECIFIERS)) + "]", cmd):
        fault(f"[{section}] cmd quotes a directory specifier")
    return words[0][:-2] if words else ""


def check_event_time(section, entry):
    """time is minutes past midnight, days a bit field of the weekdays."""
    try:
        minutes = int(entry.get("time", ""), 10)
        days = int(entry.get("days", ""), 10)
    except ValueError:
        fault(f"[{section}] time {entry.get('time')!r} or days {entry.get('days')!r} is not a number")
        return
    if not 0 <= minutes < 24 * 60 or divmod(minutes, 60) != (4, 0):
        fault(f"[{section}] time {minutes} is not 04:00")
    if days != EVERY_DAY:
        missing = [d for d in range(7) if not days & (1 << d)]
        fault(f"[{section}] days {days} is not every day (missing weekdays {missing}, "
              f"bits beyond Saturday {days & ~EVERY_DAY:#x})")


def readme_rows(readme, setting):
    """The values of one setting's rows in the README's set-up tables, in order."""
    with open(readme, encoding="utf-8") as f:
        return re.findall(r"^\| " + re.escape(setting) + r" \| `([^`]+)` \|", f.read(), re.M)


def run_on_board(section, cmd, bin_dir, mkboard, description, board, door):
    """Runs the command line as the board would, in the installer file's
    folder on a sample board made in BOARD, and returns the board's
    bulletin directory."""
    subprocess.run([mkboard, description, board], check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(board, "text", "menu"), exist_ok=True)
    expanded = re.sub(r"%(.)", lambda m: (board + "/" + SPECIFIERS.get(m.group(1), "")
                                          if m.group(1) != "." else ""), cmd)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + "/usr/bin:/bin")
    env.pop("SBBSNODE", None)
    if door:
        env["SBBSNODE"] = os.path.join(board, "node1") + "/"
    if not expanded.split():
        return os.path.join(board, "text", "menu")  # no command line, a fault named already
    try:
        run = subprocess.run(expanded.split(), cwd=os.path.join(board, "xtrn", "vostrel"),
                             env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    except OSError as error:
        fault(f"[{section}] {expanded} did not start: {error}")
    else:
        if run.returncode != 0:
            fault(f"[{section}] {expanded} ended with {run.returncode}: "
                  f"{run.stderr.decode(errors='replace')}")
    return os.path.join(board, "text", "menu")


def bulletins(directory):
    return sorted(os.listdir(directory))


def main():
    ini, readme, bin_dir, mkboard, description, *programs = sys.argv[1:]
    bin_dir, mkboard = os.path.abspath(bin_dir), os.path.abspath(mkboard)
    header, parser = read_ini(ini)
    if faults:
        return report()
    check_header(header)
    check_sections(parser)

    progs = [s for s in parser.sections() if s.startswith("prog:")]
    events = [s for s in parser.sections() if s.startswith("event:")]
    if len(progs) != 1 or len(events) != 1:
        fault(f"not one door and one event: {progs} {events}")
        return report()
    prog, event = parser[progs[0]], parser[events[0]]

    # The door: vostrel with the XTRN.DAT drop file, native, standard I/O.
    if check_command(progs[0], prog.get("cmd", ""), programs) != "vostrel":
        fault(f"[{progs[0]}] does not run vostrel")
    if prog.get("type") != "XTRN_SBBS":
        fault(f"[{progs[0]}] type is not XTRN_SBBS, the drop file XTRN.DAT vostrel reads")
    flags = {f.strip() for f in prog.get("settings", "").split("|")}
    for flag in ("XTRN_NATIVE", "XTRN_STDIO"):
        if flag not in flags:
            fault(f"[{progs[0]}] settings lack {flag}")

    # The event: vostrel-event, all six bulletins, 04:00 every day.
    if check_command(events[0], event.get("cmd", ""), programs) != "vostrel-event":
        fault(f"[{events[0]}] does not run vostrel-event")
    if "XTRN_NATIVE" not in {f.strip() for f in event.get("settings", "").split("|")}:
        fault(f"[{events[0]}] settings lack XTRN_NATIVE")
    check_event_time(events[0], event)
    asked = set()
    for word in event.get("cmd", "").split():
        category = word.partition("=")[0]
        if "=" in word:
            asked.add(EVENT_CATEGORIES.get(category.upper(), category.lower()))
    if asked != set(EVENT_CATEGORIES.values()):
        fault(f"[{events[0]}] makes {sorted(asked)}, not the six bulletins")

    # The same codes, name and command lines as the README's by-hand set-up,
    # %. aside.
    for setting, given in (
            ("Internal Code", [progs[0].partition(":")[2], events[0].partition(":")[2]]),
            ("Name", [prog.get("name", "")]),
            ("Command Line", [prog.get("cmd", "").replace("%.", "", 1),
                              event.get("cmd", "").replace("%.", "", 1)])):
        by_hand = readme_rows(readme, setting)
        if by_hand != given:
            fault(f"the README's {setting} rows {by_hand} are not the file's {given}")

    # Run as the board runs them, with its specifiers put in.
    work = tempfile.TemporaryDirectory(prefix="install-xtrn-")
    door_dir = run_on_board(progs[0], prog.get("cmd", ""), bin_dir, mkboard, description,
                            os.path.join(work.name, "door"), door=True)
    if bulletins(door_dir) != ["topten.ANS", "topten.ASC"]:
        fault(f"[{progs[0]}] made {bulletins(door_dir)}, not topten.ASC and topten.ANS")
    event_dir = run_on_board(events[0], event.get("cmd", ""), bin_dir, mkboard, description,
                             os.path.join(work.name, "event"), door=False)
    wanted = sorted(f"top{word}.{ext}" for word in ("posters", "downloaders", "uploaders",
                                                   "callers", "credits", "minutes")
                    for ext in ("ASC", "ANS"))
    if bulletins(event_dir) != wanted:
        fault(f"[{events[0]}] made {bulletins(event_dir)}, not {wanted}")
    work.cleanup()
    return report()


def report():
    for text in faults:
        print(f"install-xtrn.ini: {text}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
