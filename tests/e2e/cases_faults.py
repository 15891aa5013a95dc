"""The manual functions on both builds when the world around them fails: the
installer killed while its archiver works, files another program holds
open, the console gone in the middle of a run, links at the names the
installer deletes or writes, a read-only archive and a game folder deeper
than MAX_PATH. The functions run unattended (`install-manual --yes`,
`restore-manual --yes`)."""
import contextlib
import fcntl
import os
import pathlib
import pty
import shutil
import signal
import subprocess
import termios
import time
import zipfile

from cases_safety import ARCHIVE, BACKUP, enlarge_archive
from e2e import Screens, Skip, digest, expect_equal, gbk, processes_in, snapshot

INSTALL = ["install-manual", "--yes"]
RESTORE = ["restore-manual", "--yes"]
INVERSE = {"install-manual": RESTORE, "restore-manual": INSTALL}
DONE = gbk("\n完成！\n")
ARCHIVER = "7za.exe"
ARCHIVER_PARTIAL = "TechnicalManual/package.nw.tmp"
WORKING_FILES = ("7za.exe", "7za.dll", "7zxa.dll", "book.zip", "temp", "zelt.work")


def refusal(code):
    """How an unattended function ends on a failure (its detail follows on
    standard error)."""
    return gbk(Screens.MESSAGES[code]) + b"\n"


def refused_with(result):
    """The failure code the run ended with, or None when it completed.
    Raises AssertionError for any other ending."""
    if result.status == 0 and result.output.endswith(DONE):
        return None
    if result.status == 1:
        for code in Screens.MESSAGES:
            if result.output.endswith(refusal(code)):
                return code
    raise AssertionError(f"neither done nor a failure message (status {result.status}): {result.output[-300:]!r}")


def expect_completed(result, what):
    if refused_with(result) is not None:
        raise AssertionError(f"{what} did not complete: {result.output[-300:]!r} {result.errors[-300:]!r}")


def pages(run):
    return sorted(n for n in zipfile.ZipFile(run.exe.parent / "payloads" / "book.zip").namelist()
                  if not n.endswith("/"))


def expect_installed(run, english, game=None):
    """The pages are in the archive and the backup is the English one."""
    game = game or run.game
    with zipfile.ZipFile(game / ARCHIVE) as archive:
        missing = sorted(set(pages(run)) - set(archive.namelist()))
    expect_equal([], missing, "pages missing from the archive")
    expect_equal(english, digest(game / BACKUP), "the backup")


def size_of(path):
    try:
        return path.stat().st_size
    except FileNotFoundError:
        return 0


def unchanged_by_a_refusal(args, snapshot_of_folder):
    """What a refused run keeps: everything, but a restore clears zelt.log
    (with what an install left) before it tries its rename."""
    return {name: hashes for name, hashes in snapshot_of_folder.items() if args != RESTORE or name != "zelt.log"}


def working_files_left(folder):
    return sorted(name for name in WORKING_FILES if os.path.lexists(folder / name))


def keep_as(run, name):
    """A copy of the game folder as it is now, to start trials from; kept
    beside it in the folder "kept"."""
    kept = run.scratch / "kept" / name
    shutil.copytree(run.game, kept, symlinks=True)
    return kept


def reset(run, kept):
    """The game folder as keep_as found it."""
    shutil.rmtree(run.game)
    shutil.copytree(kept, run.game, symlinks=True)


def wait_for(condition, what, timeout=120):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited in vain for {what}")
        time.sleep(0.002)


def wait_for_archivers_to_end(run, timeout=2):
    """A killed archiver takes a moment to be torn down (under Wine the
    server has to notice its installer's end first); one that is still
    there after that is an orphan writing the game folder."""
    deadline = time.monotonic() + timeout
    while processes_in(run.game, ARCHIVER) and time.monotonic() < deadline:
        time.sleep(0.01)
    expect_equal([], processes_in(run.game, ARCHIVER), f"archivers running {timeout} s after their installer ended")


def expect_repairable(run, start, args):
    """After a run of args that may have been cut short: running it again
    completes, and so does its inverse, which gives back the start state
    of the game folder (start: its snapshot)."""
    result = run.run(args=args)
    expect_completed(result, f"{args[0]} run again")
    result = run.run(args=INVERSE[args[0]])
    expect_completed(result, f"the inverse of {args[0]}")
    expect_equal(start, snapshot(run.game), "game folder after the rerun and the inverse")


def kill_while_the_archiver_writes(run, from_cmd=False, before_kill=lambda: None):
    """Starts `install-manual --yes` on the archive enlarged to 300 MB and
    kills the installer while its archiver writes the updated copy
    (package.nw.tmp). Returns the archive's digest, the game folder's
    snapshot from before the run and the started process (ended or not)."""
    archive = run.game / ARCHIVE
    enlarge_archive(archive, 300)
    english = digest(archive)
    start = snapshot(run.game)
    partial = run.game / ARCHIVER_PARTIAL
    command, environment = run.command(args=INSTALL)
    if run.wine and from_cmd:
        command = ["wine", "cmd", "/c", run.exe.name] + INSTALL
    process = subprocess.Popen(command, cwd=run.game, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=environment)
    wait_for(lambda: size_of(partial) > 32 << 20 or process.poll() is not None, "the archiver's copy of the archive")
    expect_equal(None, process.poll(), "how the run ended before the kill")
    installers = processes_in(run.game, run.exe.name)
    expect_equal(1, len(installers), "installers running")
    expect_equal(1, len(processes_in(run.game, ARCHIVER)), "archivers running before the kill")
    before_kill()
    os.kill(installers[0], signal.SIGKILL)
    return english, start, process


def case_archiver_ends_with_its_killed_installer(run):
    # The installer is killed while its archiver writes the updated archive
    # (package.nw.tmp). The Windows build starts the archiver in a job that
    # ends it when the installer's handle goes; the Linux build's archiver
    # gets SIGKILL when its parent dies. No orphan may write on, so a
    # restore started at once finds a folder nobody else changes.
    #
    # Under Wine the installer is started from cmd, whose console outlives
    # it, as a player's console window does: a console program started on
    # its own gets a console that ends with it, and the archiver stops
    # when its console ends, which would hide whether the job ends it.
    archive = run.game / ARCHIVE
    partial = run.game / ARCHIVER_PARTIAL
    english, start, process = kill_while_the_archiver_writes(run, from_cmd=True)
    process.wait(timeout=60)

    # An orphan would write on, or finish and put its copy in place of the
    # archive; a killed archiver leaves its copy as it was.
    wait_for_archivers_to_end(run)
    size = size_of(partial)
    time.sleep(0.5)
    expect_equal(True, partial.exists(), "the archiver's copy after the kill")
    expect_equal(size, size_of(partial), "the size of the archiver's copy half a second later")
    expect_equal(english, digest(archive), "the archive after the kill")
    expect_equal(english, digest(run.game / BACKUP), "the backup")

    result = run.run(args=RESTORE)
    expect_completed(result, "the restore after the kill")
    expect_equal(english, digest(archive), "the archive after the restore")
    expect_equal(start, snapshot(run.game), "game folder after the restore")


def case_second_installer_never_works_beside_a_killed_installers_archiver(run):
    # The lock lives as long as the archiver: the archiver inherits the
    # lock's handle (Windows, where the lock is the file zelt.lock, deleted
    # when its last handle closes) or descriptor (Linux), and the job (or
    # the parent-death signal) still ends it with the installer. A second
    # installer started at once after the first was killed is refused while
    # that archiver runs, and never works while one is still there; once it
    # is gone, the second installer works.
    archive = run.game / ARCHIVE
    lock = run.game / "zelt.lock"

    def lock_is_there():
        if run.wine:
            expect_equal(True, lock.exists(), "zelt.lock while the installer runs")

    english, start, process = kill_while_the_archiver_writes(run, before_kill=lock_is_there)

    second = run.run(args=RESTORE, timeout=120)
    archiver_outlived_the_second = bool(processes_in(run.game, ARCHIVER))
    process.wait(timeout=60)
    code = refused_with(second)
    if code is None and archiver_outlived_the_second:
        raise AssertionError("a second installer worked while the first one's archiver still ran")
    if code is not None:
        expect_equal(2, code, "how the second installer was refused")
        expect_equal(english, digest(archive), "the archive after the refusal")
        expect_equal(english, digest(run.game / BACKUP), "the backup after the refusal")
    wait_for_archivers_to_end(run)
    if run.wine:
        expect_equal(False, lock.exists(), "zelt.lock once the archiver is gone")

    if code is not None:
        result = run.run(args=RESTORE)
        expect_completed(result, "the restore once the archiver is gone")
    expect_equal(start, snapshot(run.game), "game folder after the restore")


# Which file another program holds open while a function runs, and how the
# Windows build ends with each sharing that program allows (none, read,
# read+write, read+write+delete); None: it completes. The integrity check
# reads the file first, so a file held without read sharing stops the run
# with code 2 at once. An install needs the archive unshared before it
# changes anything (code 2); the restore's rename needs the backup's
# deletion shared and the archive not open at all (code 8). Nothing is
# changed by a refused run, and a rerun after the other program let go
# completes. The restore reads the archive first, to tell a game update
# from the translation, so an archive held without read sharing stops it
# with code 2 before anything changes. An open file stops nothing on Linux:
# every run completes.
SHARINGS = ("none", "read", "read-write", "read-write-delete")
HELD_FILES = [
    (INSTALL, ARCHIVE, (2, 2, 2, 2)),
    (RESTORE, BACKUP, (2, 8, 8, None)),
    (RESTORE, ARCHIVE, (2, 8, 8, 8)),
]


@contextlib.contextmanager
def held(run, path, sharing):
    """The file held open by another program (the holdfile test tool) with
    the sharing named, until the block ends."""
    command = [str(run.holdfile), sharing, run.native_path(path)]
    if run.wine:
        command.insert(0, "wine")
    holder = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=run.command()[1])
    try:
        line = holder.stdout.readline()
        if line.strip() != b"holding":
            raise AssertionError(f"holdfile did not take {path.name}: {line!r} {holder.stderr.read()!r}")
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    expect_equal(0, holder.returncode, "exit status of holdfile")


def case_files_held_open_by_another_program(run):
    if run.holdfile is None:
        raise Skip("no holdfile tool given (--holdfile)")
    english = digest(run.game / ARCHIVE)
    start = keep_as(run, "english")
    expect_completed(run.run(args=INSTALL), "the install")
    installed = keep_as(run, "installed")
    for args, name, windows_codes in HELD_FILES:
        for sharing, windows_code in zip(SHARINGS, windows_codes):
            trial = f"{args[0]} with {name} held, sharing {sharing}"
            reset(run, start if args == INSTALL else installed)
            before = snapshot(run.game)
            with held(run, run.game / name, sharing):
                result = run.run(args=args)
            expected = windows_code if run.wine else None
            expect_equal(expected, refused_with(result), f"how {trial} ended")
            if expected is not None:
                detail = result.errors.decode("gbk").split("：", 1)[0]
                expect_equal(name.replace("/", "\\") if run.wine else name, detail, f"file named by {trial}")
                expect_equal(unchanged_by_a_refusal(args, before), unchanged_by_a_refusal(args, snapshot(run.game)),
                             f"game folder after {trial}")
                result = run.run(args=args)
                expect_completed(result, f"{trial}, run again after the file was let go")
            if args == INSTALL:
                expect_installed(run, english)
            else:
                expect_equal(english, digest(run.game / ARCHIVE), f"the archive after {trial}")
                expect_equal(False, (run.game / BACKUP).exists(), f"a backup left after {trial}")


def close_output(run, args, env):
    """Runs args with standard output a pipe whose reading end is closed
    while the archiver updates the archive."""
    command, environment = run.command(env, args)
    process = subprocess.Popen(command, cwd=run.game, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=environment)
    wait_for(lambda: (run.game / ARCHIVER_PARTIAL).exists() or process.poll() is not None,
             "the archiver's copy of the archive")
    process.stdout.close()
    process.wait(timeout=300)


def hang_up_terminal(run, args, env):
    """Runs args as the session leader on a terminal of its own, which hangs
    up while the archiver updates the archive."""
    controller, terminal = pty.openpty()
    command, environment = run.command(dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8"), args)
    process = subprocess.Popen(command, cwd=run.game, stdin=terminal, stdout=terminal, stderr=terminal,
                               env=environment, start_new_session=True,
                               preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(terminal)
    # The terminal is read meanwhile, so that no write of the run blocks.
    os.set_blocking(controller, False)

    def copy_seen():
        with contextlib.suppress(OSError):
            os.read(controller, 65536)
        return (run.game / ARCHIVER_PARTIAL).exists() or process.poll() is not None

    wait_for(copy_seen, "the archiver's copy of the archive")
    os.close(controller)
    process.wait(timeout=300)


# How the console goes away: both builds write on into a broken pipe (the
# Linux build ignores SIGPIPE); the Windows build loses its console, the
# Linux build gets SIGHUP and ends, its archiver with it.
CONSOLE_LOSSES = [
    ("the reading end of standard output closed", close_output),
    ("the terminal hung up", hang_up_terminal),
]


def beside_the_game(run):
    """Every file in the scratch folder but the game folder and the kept
    copies: what a run must not write."""
    return {name: hashes for name, hashes in snapshot(run.scratch).items()
            if pathlib.PurePath(name).parts[0] not in ("kept", run.game.name)}


def case_console_gone_while_the_archiver_works(run):
    enlarge_archive(run.game / ARCHIVE, 200)
    start = keep_as(run, "english")
    # The Linux build's temporary folder is one of the scratch folder's
    # (Wine keeps the Windows one in its prefix).
    (run.scratch / "tmp").mkdir()
    environment = {} if run.wine else {"TMPDIR": str(run.scratch / "tmp")}
    around = beside_the_game(run)
    for what, lose_console in CONSOLE_LOSSES:
        reset(run, start)
        before = snapshot(run.game)
        lose_console(run, INSTALL, environment)
        wait_for_archivers_to_end(run)
        expect_equal(around, beside_the_game(run), f"files beside the game folder after {what}")
        expect_repairable(run, before, INSTALL)


# The names the installer deletes or writes in the game folder, with a
# link standing at each (made on the Linux side; Wine sees a host link).
# Whatever the run does, what the link leads to stays as it was: the run
# either removes the link itself or refuses (code 6 for a working file it
# cannot clear, 3 for one it cannot write, 2 for the lock, 18 for a link at
# a working name in the game folder without the installer's mark, which is
# the player's and stays).
LINKED_NAMES = ["temp", "zelt.log", "zelt.lock", "zelt.work", "book.zip", "7za.exe", "7za.dll", "7zxa.dll",
                "TechnicalManual/package.nw.bak.tmp", "TechnicalManual/package.nw.tmp"]


def case_links_at_the_working_names(run):
    english = digest(run.game / ARCHIVE)
    outside = run.scratch / "outside"
    (outside / "folder" / "inner").mkdir(parents=True)
    (outside / "file.txt").write_bytes(b"a file of the player's, outside the game\n")
    (outside / "folder" / "notes.txt").write_bytes(b"notes\n")
    (outside / "folder" / "inner" / "more.txt").write_bytes(b"more notes\n")
    untouched = snapshot(outside)
    start = keep_as(run, "english")
    expect_completed(run.run(args=INSTALL), "the install")
    installed = keep_as(run, "installed")
    for name in LINKED_NAMES:
        for args, kept in ((INSTALL, start), (RESTORE, installed)):
            trial = f"{args[0]} with a link at {name}"
            reset(run, kept)
            if (run.game / name).exists():
                (run.game / name).unlink()  # the installed folder's zelt.log
            before = snapshot(run.game)
            os.symlink(outside / ("folder" if name == "temp" else "file.txt"), run.game / name)
            result = run.run(args=args)
            expect_equal(untouched, snapshot(outside), f"outside the game folder after {trial}")
            code = refused_with(result)
            if code is not None:
                if code not in (2, 3, 6, 18):
                    raise AssertionError(f"{trial} failed with code {code}: {result.errors!r}")
                os.unlink(run.game / name)
                expect_equal(unchanged_by_a_refusal(args, before), unchanged_by_a_refusal(args, snapshot(run.game)),
                             f"game folder after the refused {trial}")
            elif args == INSTALL:
                expect_installed(run, english)
            else:
                expect_equal(english, digest(run.game / ARCHIVE), f"the archive after {trial}")


def case_read_only_archive_never_a_dead_end(run):
    # Wine shows a file without write permission as one with the read-only
    # attribute (attrib lists it with R), so one chmod serves both builds.
    # The archiver refuses to update a read-only archive; whatever a run
    # ends with, running it again, or else its inverse and then it again,
    # must complete.
    archive = run.game / ARCHIVE
    english = digest(archive)
    archive.chmod(0o444)
    for args in (INSTALL, RESTORE, INSTALL):
        if refused_with(run.run(args=args)) is None:
            continue
        with zipfile.ZipFile(archive) as kept:
            expect_equal(None, kept.testzip(), f"a damaged entry of the archive after {args[0]} failed")
        if (run.game / BACKUP).exists():
            expect_equal(english, digest(run.game / BACKUP), f"the backup after {args[0]} failed")
        if refused_with(run.run(args=args)) is None:
            continue
        expect_completed(run.run(args=INVERSE[args[0]]), f"the inverse after {args[0]} failed twice")
        expect_completed(run.run(args=args), f"{args[0]} after its inverse")
    expect_installed(run, english)
    expect_completed(run.run(args=RESTORE), "the last restore")
    expect_equal(english, digest(archive), "the archive after the last restore")


def case_game_folder_deeper_than_max_path(run):
    # The Windows build reaches such a folder through \\?\ paths and starts
    # its archiver in the folder's short (8.3) form, as a process's current
    # folder must be shorter than MAX_PATH. On a volume without short names
    # it would fail with its message and no working file left behind; Wine
    # has short names for every folder, so here both builds complete.
    english = digest(run.game / ARCHIVE)
    deep = run.scratch
    while len(run.native_path(deep / "Varnholt")) <= 300:
        deep = deep / f"a folder of the player's {len(str(deep))}"
    game = deep / "Varnholt"
    shutil.copytree(run.game, game)
    for args in (INSTALL, RESTORE):
        result = run.run(args=args + ["--game", run.native_path(game)], cwd=run.scratch)
        expect_equal([], working_files_left(game), f"working files after {args[0]}")
        expect_completed(result, f"{args[0]} in a folder of {len(run.native_path(game))} characters")
        if args == INSTALL:
            expect_installed(run, english, game)
    expect_equal(english, digest(game / ARCHIVE), "the archive after the install and the restore")
    expect_equal(False, (game / BACKUP).exists(), "a backup after the restore")
