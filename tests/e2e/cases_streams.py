"""The standard streams at the edges of a run: started without them, a
reader that goes away in the middle of a function, output on a full device,
a terminal whose locale names no encoding. Whatever happens to the output,
the work is done or cleanly refused, no working file stays behind, and a
run with arguments that lost output ends with status 1 and says so on
standard error."""
import os
import pty
import subprocess
import time

from cases_command_line import MANUAL_ENGLISH, MANUAL_TRANSLATED, TEXT_CHINESE, TEXT_ENGLISH, status_lines
from cases_faults import (ARCHIVER_PARTIAL, INSTALL, RESTORE, WORKING_FILES, expect_installed, keep_as, reset,
                          wait_for_archivers_to_end)
from cases_manual import CHECKING, INSTALLING, QUESTION
from cases_music import TUNE
from cases_safety import ARCHIVE, PARTIAL_BACKUP, enlarge_archive
from e2e import Skip, digest, expect_equal, gbk, read_until, snapshot

LEFTOVERS = WORKING_FILES + (ARCHIVER_PARTIAL, PARTIAL_BACKUP)
OUTPUT_LOST = gbk("无法写出输出：")
# The system's reason, as each build words it in the C locale: the C
# library's, and Wine's English text for the code its write answers (a
# closed pipe is ERROR_PIPE_NOT_CONNECTED there).
BROKEN_PIPE = {False: b"Broken pipe", True: b"Pipe not connected."}
DISK_FULL = {False: b"No space left on device", True: b"Disk full."}
PLAIN_LOCALE = {"LC_ALL": "C", "LANG": "C"}


def leftovers(game):
    return sorted(name for name in LEFTOVERS if os.path.lexists(game / name))


def expect_output_lost(run, errors, reasons, what, lines_before=0):
    """Standard error ends with one line saying that output was lost, with
    the system's reason for this build, after lines_before lines of the
    run's own."""
    lines = errors.split(b"\n")
    if len(lines) != lines_before + 2 or lines[-1] != b"" or not lines[-2].startswith(OUTPUT_LOST):
        raise AssertionError(f"{what}: standard error is not {lines_before} lines and then the line saying "
                             f"output was lost: {errors!r}")
    expect_equal(reasons[run.wine], lines[-2][len(OUTPUT_LOST):], f"the reason {what} gives")


# --- Started without standard input, output and error ------------------------

RUNS = 50
AT_ONCE = 10


def close_standard_descriptors():
    for fd in (0, 1, 2):
        os.close(fd)


def start_without_streams(run, env, args=()):
    """Starts a run without standard input, output and error: the Linux
    build with the three descriptors closed, the Windows build through the
    nostreams tool, which gives it no standard handles. (Wine itself,
    started with closed descriptors, opens files of its own on them, its
    server's socket among them, and hands those to the program as standard
    handles it cannot tell from real ones; writing to them ends the run.)"""
    command, environment = run.command(env, args)
    if not run.wine:
        return subprocess.Popen(command, cwd=run.game, env=environment, preexec_fn=close_standard_descriptors)
    if run.nostreams is None:
        raise Skip("no nostreams tool given (--nostreams)")
    # Wine's own complaints (the sound library's among them) come on the
    # tool's standard error; the program's standard error is none.
    return subprocess.Popen(["wine", run.native_path(run.nostreams)] + command[1:], cwd=run.game, env=environment,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def wait_without_streams(process):
    """The exit status of a run start_without_streams started, and what Wine
    said meanwhile (nothing for the Linux build)."""
    said = process.communicate(timeout=300)[1] or b""
    return process.returncode, b"\n".join(line for line in said.splitlines() if not line.startswith(b"ALSA lib "))


def descriptor_targets(pid):
    """Where descriptors 0, 1 and 2 of a running process lead; None for one
    that is closed."""
    targets = []
    for fd in (0, 1, 2):
        try:
            targets.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except FileNotFoundError:
            targets.append(None)
    return targets


def watch_linux_runs(runs, tune):
    """Watches each run's temporary folder for the tune and, while the run
    waits at the dedication, its descriptors; returns what each run's
    descriptors led to, once its music had started."""
    seen = {number: [] for number, _, _ in runs}
    started = time.monotonic()
    while any(process.poll() is None for _, process, _ in runs):
        for number, process, temp in runs:
            targets = descriptor_targets(process.pid)
            try:
                held = (temp / TUNE).read_bytes()
            except FileNotFoundError:
                held = None
            if held is not None and not tune.startswith(held):
                raise AssertionError(f"run {number}: the tune file holds {held[:100]!r}")
            # Once the music has started, the run is past its own start;
            # and only during the dedication (6.5 s), as a run on its way
            # out closes its descriptors.
            if held is not None and process.poll() is None and time.monotonic() - started < 5:
                seen[number].append(targets)
        time.sleep(0.05)
    return seen


def case_started_without_standard_streams(run):
    # With the descriptors closed, the first files a run opens would take
    # their numbers: the menu would read the tune (or a sound library's
    # file) as keys and run a function, and the screens would be written
    # into whatever file stood at 1. The music is on. The Linux build's
    # runs have a temporary folder each, watched for the tune, and wait at
    # the dedication, so that their descriptors can be looked at; the
    # Windows build's skip it (Wine keeps the temporary folder in its
    # prefix).
    before = snapshot(run.game)
    tune = (run.payloads / "tune.mid").read_bytes()
    for first in range(0, RUNS, AT_ONCE):
        runs = []
        for number in range(first, first + AT_ONCE):
            temp = run.scratch / f"temp {number}"
            temp.mkdir()
            environment = {"VARNHOLT_TEST_SKIP_PAUSE": "1"} if run.wine else {"TMPDIR": str(temp)}
            runs.append((number, start_without_streams(run, environment), temp))
        seen = {} if run.wine else watch_linux_runs(runs, tune)
        for number, process, temp in runs:
            status, said = wait_without_streams(process)
            expect_equal(0, status, f"exit status of run {number} (Wine said {said!r})")
            if run.wine:
                continue
            if not seen[number]:
                raise AssertionError(f"run {number} ended before its descriptors could be seen")
            for targets in seen[number]:
                expect_equal(["/dev/null"] * 3, targets, f"descriptors 0, 1 and 2 of run {number}")
            left = sorted(p.name for p in temp.iterdir() if not (p.name.startswith("pulse-") and p.is_dir()))
            expect_equal([], left, f"files left in the temporary folder of run {number}")
        expect_equal(before, snapshot(run.game), f"game folder after runs {first} to {first + AT_ONCE - 1}")
    # A run with arguments does its work; its output went to the null
    # device, which is no loss.
    for args, expected in ((["install-text"], [TEXT_CHINESE, MANUAL_ENGLISH]), (["status"], None)):
        status, said = wait_without_streams(start_without_streams(run, {}, args))
        expect_equal(0, status, f"exit status of {args} (Wine said {said!r})")
        if expected:
            expect_equal(expected, status_lines(run), f"status after {args}")


# --- A reader that goes away ---------------------------------------------------

PROGRESS_LINES = [line + b"\n" for line in (CHECKING + INSTALLING).split(b"\n") if line]
# The enlarged archive is no longer the untouched English one: the install
# asks, and --yes answers, after the check.
INSTALL_OUTPUT = CHECKING + QUESTION + b"Y\n" + INSTALLING


def case_reader_gone_at_each_progress_line(run):
    # The reader closes the pipe as soon as it has read each progress line
    # of the install in turn (`| head -n 1`, `| head -n 2`, ...). The
    # install goes on to its end, or fails cleanly; nothing is left half
    # done. A larger archive gives every step time, so that the reader is
    # gone before the next line comes.
    enlarge_archive(run.game / ARCHIVE, 16)
    english = digest(run.game / ARCHIVE)
    start = keep_as(run, "english")
    before = snapshot(run.game)
    statuses = []
    for line in PROGRESS_LINES:
        trial = f"the reader gone after {line.decode('gbk').strip()!r}"
        reset(run, start)
        command, environment = run.command(dict(PLAIN_LOCALE), INSTALL)
        process = subprocess.Popen(command, cwd=run.game, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=environment)
        read = read_until(process, line)
        end = INSTALL_OUTPUT.index(line) + len(line)
        expect_equal(INSTALL_OUTPUT[:end], read[:end], f"output before {trial}")
        process.stdout.close()
        process.stdout = None
        errors = process.communicate(timeout=300)[1]
        wait_for_archivers_to_end(run)
        expect_equal([], leftovers(run.game), f"working files after {trial}")
        if snapshot(run.game) != before:
            expect_installed(run, english)
        statuses.append(process.returncode)
        if process.returncode == 1:
            expect_output_lost(run, errors, BROKEN_PIPE, trial)
        elif process.returncode != 0 or errors:
            raise AssertionError(f"{trial}: status {process.returncode}, standard error {errors!r}")
    # Status 0 means every line was in the pipe before the reader went.
    if 1 not in statuses:
        raise AssertionError(f"no run lost output: statuses {statuses}")


# --- A full device -----------------------------------------------------------

# What each run leaves in the game folder's status (None: nothing changes).
FULL_DEVICE_RUNS = [
    (["status"], None),
    (["--version"], None),
    (["--help"], None),
    (["install-text"], [TEXT_CHINESE, MANUAL_ENGLISH]),
    (INSTALL, [TEXT_CHINESE, MANUAL_TRANSLATED]),
    (["restore-text"], [TEXT_ENGLISH, MANUAL_TRANSLATED]),
    (RESTORE, [TEXT_ENGLISH, MANUAL_ENGLISH]),
]


FULL_DEVICE = "/dev/full"


def run_on_full_device(run, args):
    command, environment = run.command(dict(PLAIN_LOCALE), args)
    with open(FULL_DEVICE, "wb") as full:
        completed = subprocess.run(command, cwd=run.game, stdin=subprocess.DEVNULL, stdout=full,
                                   stderr=subprocess.PIPE, env=environment, timeout=300)
    return completed.returncode, completed.stderr


def case_output_on_a_full_device(run):
    if not os.path.exists(FULL_DEVICE):
        raise Skip(f"this machine has no {FULL_DEVICE}")
    expected = status_lines(run)
    for args, state in FULL_DEVICE_RUNS:
        status, errors = run_on_full_device(run, args)
        expect_equal(1, status, f"exit status of {args} on a full device")
        expect_output_lost(run, errors, DISK_FULL, str(args))
        expect_equal([], leftovers(run.game), f"working files after {args}")
        expected = state or expected
        expect_equal(expected, status_lines(run), f"status after {args}")
    # A function that fails says why on standard error, as always, and then
    # that its message was lost.
    before = snapshot(run.game)
    (run.game / "Data" / "sharedassets0.assets").rename(run.game / "Data" / "moved.assets")
    status, errors = run_on_full_device(run, ["install-text"])
    expect_equal(1, status, "exit status of the failing install-text")
    if not errors.startswith(gbk("Data")):
        raise AssertionError(f"the failure's detail is not the first line: {errors!r}")
    expect_output_lost(run, errors, DISK_FULL, "the failing install-text", lines_before=1)
    (run.game / "Data" / "moved.assets").rename(run.game / "Data" / "sharedassets0.assets")
    expect_equal(before, snapshot(run.game), "game folder after the failing install-text")


# --- A terminal whose locale names no encoding ------------------------------------

def on_terminal(run, args, environment_changes):
    """What a run prints on a terminal of its own (line ends as the
    terminal gives them back, CR LF), and its exit status."""
    controller, terminal = pty.openpty()
    command, environment = run.command(None, args)
    for name in ("LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"):
        environment.pop(name, None)
    environment.update(environment_changes)
    process = subprocess.Popen(command, cwd=run.game, stdin=terminal, stdout=terminal, stderr=terminal,
                               env=environment)
    os.close(terminal)
    output = b""
    while True:
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # the terminal's other side is closed: all read
            break
        if not chunk:
            break
        output += chunk
    os.close(controller)
    return process.wait(timeout=60), output


PLAIN_LOCALES = [{"LANG": "C"}, {"LC_ALL": "C"}, {"LC_ALL": "POSIX"}, {"LANG": "C.UTF-8", "LC_CTYPE": "C"}]


def case_terminal_without_an_encoding_shows_utf8(run):
    if run.wine:
        # The Windows build hands the console wide text; Wine's console
        # turns it into the terminal's encoding, ASCII for C and POSIX, and
        # every Chinese character comes out as '?' before the terminal gets it.
        raise Skip("Wine's console converts the text to the locale's ASCII itself; the Linux build's case")
    lines = [TEXT_ENGLISH, MANUAL_ENGLISH]
    for environment in PLAIN_LOCALES:
        status, output = on_terminal(run, ["status"], environment)
        expect_equal(0, status, f"exit status with {environment}")
        expect_equal(("\r\n".join(lines) + "\r\n").encode("utf-8"), output, f"status on a terminal with {environment}")
    # A pipe still gets GBK.
    expect_equal(gbk("\n".join(lines) + "\n"), run.run(args=["status"], env=PLAIN_LOCALE).output, "status in a pipe")

