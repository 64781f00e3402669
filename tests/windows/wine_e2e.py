#!/usr/bin/env python3
"""The Windows programs under wine, compared with the Linux build.

    wine_e2e.py --linux DIR --windows DIR --examples DIR [--wine WINE] [--slow]

Each case makes a board with the Linux board maker (mkboard) twice, runs the
Linux program on one copy and the Windows program under wine on the other,
with the paths written the Windows way for it (Z:\\...\\USER.DAT, and
relative paths with backslashes, which the Linux build reads the same), and
checks that the exit codes, every byte of standard output and every file of
the board are the same. The Linux build's own tests check those bytes against
the documented formats; this checks that the Windows build writes what the
Linux build writes.

A caller on a pipe is scripted: the script waits for a text on standard
output before it sends each key, so both runs see the same keys at the same
points. The Windows program gets its keys through pipe_relay.exe, which makes
the pipe on the Windows side, as the board does for a native door.
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

FAILURES = []
PASSED = []


def win_path(path):
    return "Z:" + path.replace("/", "\\")


def read_tree(root):
    """Every file below root (but the programs) as {relative path: bytes}."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith(".exe"):
                continue
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, root)] = f.read()
    return files


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def describe(a, b):
    at = first_difference(a, b)
    return "lengths %d and %d, first difference at byte %d: %r / %r" % (
        len(a), len(b), at, a[max(0, at - 20):at + 20], b[max(0, at - 20):at + 20])


def processor_seconds(pid):
    """User and system time of a process, from /proc (0 when it is gone)."""
    if pid is None:
        return 0.0
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def find_process(program, environment_entry):
    """The process whose command line names `program` and, when given, whose
    environment holds `environment_entry`."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read()
            if program.encode() not in command or b"pipe_relay" in command:
                continue
            if environment_entry is not None:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if environment_entry.encode() not in f.read().split(b"\0"):
                        continue
            return int(entry)
        except OSError:
            continue
    return None


class Run:
    def __init__(self, code, out, err):
        self.code, self.out, self.err = code, out, err


class Scripted:
    """A program on pipes: keys sent once the output shows a text."""

    def __init__(self, command, cwd, env):
        self.process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b""
        self.seen = 0  # where the next wait starts looking

    def wait_for(self, text, timeout):
        end = time.monotonic() + timeout
        while True:
            at = self.out.find(text, self.seen)
            if at >= 0:
                self.seen = at + len(text)
                return True
            rest = end - time.monotonic()
            if rest <= 0:
                return False
            ready, _, _ = select.select([self.process.stdout], [], [], min(rest, 0.2))
            if ready:
                data = os.read(self.process.stdout.fileno(), 65536)
                if not data:
                    return self.out.find(text, self.seen) >= 0
                self.out += data

    def send(self, keys):
        try:
            self.process.stdin.write(keys)
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def finish(self, timeout, close_input=True):
        if close_input:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if ready:
                data = os.read(self.process.stdout.fileno(), 65536)
                if not data:
                    break
                self.out += data
        try:
            code = self.process.wait(max(1, end - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = "timed out"
        err = self.process.stderr.read()
        return Run(code, self.out, err)


class Suite:
    def __init__(self, args):
        self.linux = os.path.abspath(args.linux)
        self.windows = os.path.abspath(args.windows)
        self.examples = os.path.abspath(args.examples)
        self.wine = args.wine.split(";") if args.wine else ["wine"]
        # Short: SBBSNODE holds at most 44 characters.
        self.work = tempfile.mkdtemp(prefix="vw", dir="/tmp")
        self.cases = 0

    # --- boards ----------------------------------------------------------
    def description(self, user_format="USER.DAT", screen_rows=50, seconds_left=5400,
                    caller_level=99):
        with open(os.path.join(self.examples, "sample-board.txt")) as f:
            text = f.read()
        text = text.replace("set screen_rows 50", "set screen_rows %d" % screen_rows)
        text = text.replace("set seconds_left 5400", "set seconds_left %d" % seconds_left)
        # A sysop's level (90 and above) has no time limit.
        text = text.replace("set caller_level 99", "set caller_level %d" % caller_level)
        if user_format == "user.tab":
            text = text.replace("userfile data/USER/USER.DAT",
                                "userfile data/USER/user.tab\nformat user.tab")
        return text

    def boards(self, name, description):
        """Two copies of one board: (linux root, windows root)."""
        self.cases += 1
        case = os.path.join(self.work, str(self.cases))
        os.makedirs(case)
        desc = os.path.join(case, "board.txt")
        with open(desc, "w") as f:
            f.write(description)
        lin = os.path.join(case, "l")
        subprocess.run([os.path.join(self.linux, "mkboard"), desc, lin], check=True,
                       stdout=subprocess.DEVNULL)
        win = os.path.join(case, "w")
        shutil.copytree(lin, win)
        return lin, win

    # --- running ---------------------------------------------------------
    def linux_env(self, extra=None):
        env = {"PATH": self.linux + ":/usr/bin:/bin", "TZ": "UTC"}
        env.update(extra or {})
        return env

    def windows_env(self, extra=None):
        env = {k: v for k, v in os.environ.items()
               if k in ("HOME", "USER", "WINEPREFIX", "WINESERVER", "WINEARCH", "TMPDIR")}
        env.update({"WINEDEBUG": "-all", "TZ": "UTC", "PATH": "/usr/bin:/bin"})
        env.update(extra or {})
        return env

    def linux_command(self, program, args):
        return [os.path.join(self.linux, program)] + args

    def windows_command(self, program, args, relay=False):
        exe = os.path.join(self.windows, program + ".exe")
        if relay:
            return self.wine + [os.path.join(self.windows, "pipe_relay.exe"), win_path(exe)] + args
        return self.wine + [exe] + args

    @staticmethod
    def run(command, cwd, env, stdin=b""):
        p = subprocess.run(command, cwd=cwd, env=env, input=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=120)
        return Run(p.returncode, p.stdout, p.stderr)

    # --- checking --------------------------------------------------------
    def compare(self, name, lin_run, win_run, lin_root, win_root, compare_stdout=True,
                leave_out=()):
        problems = []
        if lin_run.code != win_run.code:
            problems.append("exit codes %r (Linux) and %r (Windows); Windows stderr: %r" %
                            (lin_run.code, win_run.code, win_run.err[:300]))
        if compare_stdout and lin_run.out != win_run.out:
            problems.append("standard output differs: " + describe(lin_run.out, win_run.out))
        lin_files, win_files = read_tree(lin_root), read_tree(win_root)
        for files in (lin_files, win_files):
            for path in [p for p in files if p.lower().endswith(leave_out)]:
                del files[path]
        if leave_out:
            name += " (without the %s files, runs not within one second)" % ", ".join(leave_out)
        for path in sorted(set(lin_files) | set(win_files)):
            if path not in win_files:
                problems.append("%s: written on Linux only" % path)
            elif path not in lin_files:
                problems.append("%s: written on Windows only" % path)
            elif lin_files[path] != win_files[path]:
                problems.append("%s differs: %s" % (path, describe(lin_files[path],
                                                                  win_files[path])))
        if problems:
            FAILURES.append(name)
            print("FAILED %s" % name)
            for p in problems:
                print("    " + p)
        else:
            PASSED.append(name)
            print("ok     %s (%d bytes of output, %d files)" % (name, len(lin_run.out),
                                                               len(lin_files)))

    # --- the cases -------------------------------------------------------
    def event_cases(self):
        categories = ["posters", "downloaders", "uploaders", "callers", "credits", "minutes"]
        for user_format, user_file in (("USER.DAT", "data/USER/USER.DAT"),
                                       ("user.tab", "data/USER/user.tab")):
            for options in ([], ["--html", "--mono"]):
                name = "vostrel-event %s %s" % (user_format, " ".join(options) or "plain")
                lin, win = self.boards(name.replace(" ", "_"), self.description(user_format))
                outputs = ["%s=..\\..\\text\\%s" % (c, c[:4]) for c in categories]
                runs = []
                for root, windows in ((lin, False), (win, True)):
                    absolute = os.path.join(root, user_file)
                    args = options + [win_path(absolute) if windows else absolute, "89"] + outputs
                    cwd = os.path.join(root, "xtrn", "vostrel")
                    if windows:
                        runs.append(self.run(self.windows_command("vostrel-event", args), cwd,
                                             self.windows_env()))
                    else:
                        runs.append(self.run(self.linux_command("vostrel-event", args), cwd,
                                             self.linux_env()))
                self.compare(name, runs[0], runs[1], lin, win)
        # A relative user file with backslashes and a missing one (exit code 1).
        lin, win = self.boards("vostrel-event_relative", self.description())
        args = ["..\\..\\data\\USER\\USER.DAT", "60", "P=..\\..\\text\\p", "C=..\\..\\text\\c",
                "D=..\\..\\text\\missing\\d"]
        self.compare("vostrel-event relative paths, one folder missing",
                     self.run(self.linux_command("vostrel-event", args),
                              os.path.join(lin, "xtrn", "vostrel"), self.linux_env()),
                     self.run(self.windows_command("vostrel-event", args),
                              os.path.join(win, "xtrn", "vostrel"), self.windows_env()),
                     lin, win)

    def settings_case(self):
        """vostrel-event --settings with the example settings file, its paths
        written with backslashes: every bulletin, rendition and snapshot file."""
        with open(os.path.join(self.examples, "vostrel-event.ini")) as f:
            settings = f.read()
        settings = settings.replace("../../data/user/user.tab", "..\\..\\data\\USER\\user.tab")
        settings = settings.replace("../../text/menu/", "..\\..\\text\\")
        # The JSON renditions and the snapshots hold the second of the run:
        # both runs are made within one second, from the start of one.
        for attempt in range(3):
            lin, win = self.boards("settings%d" % attempt, self.description("user.tab"))
            for root in (lin, win):
                with open(os.path.join(root, "xtrn", "vostrel", "vostrel-event.ini"), "w") as f:
                    f.write(settings)
            time.sleep(1.02 - time.time() % 1)
            second = int(time.time())
            args = ["--settings", "vostrel-event.ini"]
            runs = [self.run(self.linux_command("vostrel-event", args),
                             os.path.join(lin, "xtrn", "vostrel"), self.linux_env()),
                    self.run(self.windows_command("vostrel-event", args),
                             os.path.join(win, "xtrn", "vostrel"), self.windows_env())]
            if int(time.time()) == second:
                timed = ()
                break
        else:
            # A machine too busy for one second: the files that hold the
            # second are left out, the rest still compared.
            timed = (".json", ".snp")
        self.compare("vostrel-event --settings (the example file)", runs[0], runs[1], lin, win,
                     leave_out=timed)

    def msg2ans_cases(self):
        lin, win = self.boards("msg2ans", self.description())
        # The input: the posters bulletin, made by the Linux event program in both.
        for root in (lin, win):
            self.run(self.linux_command("vostrel-event", ["--quiet", "data/USER/USER.DAT", "89",
                                                          "P=text/in"]),
                     root, self.linux_env())
        cases = [([], "out.ANS"), (["--mono"], "out.MON"), (["--html"], "out.HTM"),
                 (["--html", "--fragment"], "frag.HTM")]
        for options, out in cases:
            args = options + ["text\\in.ASC", "text\\" + out]
            self.compare("msg2ans %s" % (" ".join(options) or "(ANSI)"),
                         self.run(self.linux_command("msg2ans", args), lin, self.linux_env()),
                         self.run(self.windows_command("msg2ans", args), win, self.windows_env()),
                         lin, win)
        for args, what in ((["--help"], "--help"), (["--version"], "--version"),
                           (["--bogus"], "a usage error"),
                           (["text\\none.ASC", "text\\none.ANS"], "a missing input")):
            self.compare("msg2ans %s" % what,
                         self.run(self.linux_command("msg2ans", args), lin, self.linux_env()),
                         self.run(self.windows_command("msg2ans", args), win, self.windows_env()),
                         lin, win)

    def door_env(self, root, windows):
        node = os.path.join(root, "node1") + "/"
        if windows:
            return self.windows_env({"SBBSNODE": win_path(node)})
        return self.linux_env({"SBBSNODE": node})

    def door_run(self, root, windows, args, stdin=b""):
        user_file = os.path.join(root, "data", "USER", "USER.DAT")
        args = [a.replace("{USERFILE}", win_path(user_file) if windows else user_file)
                for a in args]
        cwd = os.path.join(root, "xtrn", "vostrel")
        if windows:
            return self.run(self.windows_command("vostrel", args), cwd,
                            self.door_env(root, True), stdin)
        return self.run(self.linux_command("vostrel", args), cwd, self.door_env(root, False),
                        stdin)

    def door_cases(self):
        # No caller: standard input at its end from the start.
        for option in ("/s", "/p", "/$"):
            lin, win = self.boards("vostrel_%s" % option.strip("/$") or "credits",
                                   self.description())
            args = [option, "{USERFILE}", "..\\..\\text\\bullet1", "89"]
            self.compare("vostrel %s, standard input at its end" % option,
                         self.door_run(lin, False, args), self.door_run(win, True, args), lin, win)

    def scripted(self, root, windows, args, steps, finish_timeout, relay):
        cwd = os.path.join(root, "xtrn", "vostrel")
        if windows:
            command = self.windows_command("vostrel", args, relay=relay)
        else:
            command = self.linux_command("vostrel", args)
        run = Scripted(command, cwd, self.door_env(root, windows))
        for wait, keys, timeout in steps:
            if not run.wait_for(wait, timeout):
                run.process.kill()
                return run.finish(2), "never showed %r" % wait
            if keys:
                time.sleep(0.05)
                run.send(keys)
        return run.finish(finish_timeout, close_input=False), None

    def caller_cases(self):
        prompt = b"[Hit a key] "
        # A screen pause answered, Ctrl-U, Ctrl-P with a message to node 2,
        # then every pause answered to the end of the usage text.
        steps = [
            (prompt, b"\x15", 20),                      # Ctrl-U: who is on line
            (prompt, b"\x10", 10),                      # Ctrl-P: a message
            (b"uit [2]: ", b"2", 10),              # one digit of four nodes ends it
            (b"Message: ", b"Hello from node one\r", 10),
            (prompt, b" ", 10),
            (prompt, b" ", 10),
        ]
        self.caller_case("vostrel, a caller on a pipe: pause, Ctrl-U, Ctrl-P to node 2",
                         self.description(screen_rows=10), ["/?"], steps, 20,
                         must_write="data/MSGS/N002.MSG")
        # The time left runs out at a pause. Here the Windows program reads
        # wine's Unix pipe itself, which PeekNamedPipe cannot look into: its
        # reading thread waits for the keys instead.
        steps = [(prompt, None, 20), (b"Time's up.", None, 20)]
        self.caller_case("vostrel, a caller on wine's own pipe: the time limit at a pause",
                         self.description(screen_rows=10, seconds_left=3, caller_level=50),
                         ["/?"], steps, 10, relay=False)

    def caller_case(self, name, description, args, steps, finish_timeout, must_write=None,
                    relay=True):
        lin, win = self.boards(name.split(":")[1].strip().replace(" ", "_")[:30], description)
        results = []
        for root, windows in ((lin, False), (win, True)):
            run, problem = self.scripted(root, windows, args, steps, finish_timeout, relay)
            if problem:
                FAILURES.append(name)
                print("FAILED %s: the %s run %s; output %r" % (
                    name, "Windows" if windows else "Linux", problem, run.out[-300:]))
                return
            results.append(run)
        if must_write and not os.path.exists(os.path.join(win, must_write)):
            FAILURES.append(name)
            print("FAILED %s: the Windows run wrote no %s" % (name, must_write))
            return
        self.compare(name, results[0], results[1], lin, win)

    def processor_at_pause(self):
        """A waiting vostrel.exe at a screen pause, on a Windows pipe: the
        processor time its process uses in 5 s there (at most 0.05 s)."""
        name = "vostrel.exe waiting 5 s at a pause uses at most 0.05 s of processor time"
        _, win = self.boards("cpu", self.description(screen_rows=10))
        env = self.door_env(win, True)
        run = Scripted(self.windows_command("vostrel", ["/?"], relay=True),
                       os.path.join(win, "xtrn", "vostrel"), env)
        try:
            if not run.wait_for(b"[Hit a key] ", 30):
                FAILURES.append(name)
                print("FAILED %s: no pause came" % name)
                return
            pid = find_process("vostrel.exe", "SBBSNODE=" + env["SBBSNODE"])
            if pid is None:
                FAILURES.append(name)
                print("FAILED %s: the process of vostrel.exe was not found" % name)
                return
            server = find_process("wineserver", None)
            before, server_before = processor_seconds(pid), processor_seconds(server)
            time.sleep(5)
            used, server_used = processor_seconds(pid) - before, \
                processor_seconds(server) - server_before
            waiting = run.out.endswith(b"[Hit a key] ")
        finally:
            run.process.kill()
            run.finish(2)
        line = "%.3f s in 5 s (wineserver, shared by every wine process: %.3f s)" % (
            used, server_used)
        if used > 0.05 or not waiting:
            FAILURES.append(name)
            print("FAILED %s: %s%s" % (name, line, "" if waiting else ", and it did not wait"))
        else:
            PASSED.append(name)
            print("ok     %s: %s" % (name, line))

    def inactivity_case(self):
        """The inactivity limit (300 s, with five bells at 180 s) at a pause:
        the Linux and the Windows run side by side, about five minutes."""
        name = "vostrel, a caller on a pipe: the inactivity limit at a pause"
        lin, win = self.boards("idle", self.description(screen_rows=10, caller_level=50))
        runs = []
        for root, windows in ((lin, False), (win, True)):
            cwd = os.path.join(root, "xtrn", "vostrel")
            command = (self.windows_command("vostrel", ["/?"], relay=True) if windows
                       else self.linux_command("vostrel", ["/?"]))
            runs.append(Scripted(command, cwd, self.door_env(root, windows)))
        results = []
        for run in runs:
            shown = run.wait_for(b"[Hit a key] ", 30) and run.wait_for(b"Inactive too long.", 330)
            results.append(run.finish(10, close_input=False))
            if not shown:
                FAILURES.append(name)
                print("FAILED %s: no end for inactivity; output %r" % (name, run.out[-300:]))
                return
        self.compare(name, results[0], results[1], lin, win)

    def run_all(self, slow=False):
        try:
            self.event_cases()
            self.settings_case()
            self.msg2ans_cases()
            self.door_cases()
            self.caller_cases()
            self.processor_at_pause()
            if slow:
                self.inactivity_case()
        finally:
            shutil.rmtree(self.work, ignore_errors=True)
        print("%d passed, %d failed" % (len(PASSED), len(FAILURES)))
        return 1 if FAILURES else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--slow", action="store_true",
                        help="also the inactivity limit, which takes five minutes")
    args = parser.parse_args()
    return Suite(args).run_all(slow=args.slow)


if __name__ == "__main__":
    sys.exit(main())
