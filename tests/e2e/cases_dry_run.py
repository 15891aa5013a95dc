"""--dry-run: each function in each state status tells prints its plan, in
the system's words, and leaves the game folder byte for byte as it was; on
the Linux build no file-changing system call is made at all (strace)."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import zipfile

from e2e import english_text, expect_equal, snapshot

ASSET = "Data/sharedassets0.assets"
ARCHIVE = "TechnicalManual/package.nw"
FUNCTIONS = ["install-text", "restore-text", "install-manual", "restore-manual"]
TEXT_FUNCTIONS = {"install-text", "restore-text"}
# Calls that change a file or a folder's entries; an open for writing counts.
CHANGING_CALLS = ["write", "pwrite64", "writev", "rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir",
                  "mkdir", "mkdirat", "ftruncate", "truncate", "link", "linkat", "symlink", "symlinkat", "flock"]


def status_lines(run):
    result = run.run(args=["status"], timeout=60)
    expect_equal(0, result.status, "exit status of status")
    return result.output.decode("gbk").splitlines()


def put_record_text(run, text):
    data = bytearray((run.game / ASSET).read_bytes())
    start, length = english_text(bytes(data))
    data[start:start + length] = text[:length] + bytes(max(0, length - len(text)))
    (run.game / ASSET).write_bytes(bytes(data))


def states(run):
    """(name, a function that brings the game folder there); each starts from
    the sample game as shipped."""
    import gametables
    import mkdemo
    import unityfile

    english = (run.payloads / "strings-en.csv").read_bytes()
    chinese = (run.payloads / "strings-zh.csv").read_bytes()

    def installed():
        for args in (["install-text"], ["install-manual", "--yes"]):
            result = run.run(args=args + ["--no-music"], timeout=300)
            expect_equal(0, result.status, f"exit status of {args}")

    def game_update():
        (run.game / ASSET).write_bytes(mkdemo.asset_bytes(gametables.later_version(english)))
        with zipfile.ZipFile(run.game / ARCHIVE, "a") as update:
            update.writestr("book/update-notes.html", "<p>What this update changed</p>")

    def installed_over_update():
        game_update()
        installed()

    def interrupted_and_damaged():
        put_record_text(run, chinese[:5000] + english[5000:])
        (run.game / ARCHIVE).write_bytes(b"")

    def other_content_backup_only():
        put_record_text(run, english[:english.index(b"\n") + 1] + b'1,ID_A,"open')
        installed()
        (run.game / ARCHIVE).unlink()

    def no_table():
        (run.game / ASSET).write_bytes(unityfile.build(
            [unityfile.game_object("Menu"), unityfile.text_asset("English", b""),
             unityfile.text_asset("French", b"y" * 10)], 22)[0])

    def nothing():
        shutil.rmtree(run.game / "Data")
        shutil.rmtree(run.game / "TechnicalManual")

    return [("as shipped", lambda: None), ("installed", installed), ("a game update", game_update),
            ("installed over a game update", installed_over_update),
            ("an install cut short, a damaged archive", interrupted_and_damaged),
            ("other content, the manual's backup alone", other_content_backup_only),
            ("a record without a table", no_table), ("no game files", nothing)]


def traced_changes(run, args):
    """The file-changing calls a run of the Linux build makes, as strace
    shows them (the console's writes left out)."""
    log = pathlib.Path(tempfile.mkdtemp(prefix="dry-run-trace-")) / "calls"
    try:
        command, environment = run.command(None, args)
        subprocess.run(["strace", "-f", "-qq", "-e", "signal=none", "-o", str(log),
                        "-e", "trace=" + ",".join(CHANGING_CALLS + ["openat"]), *command], cwd=run.game,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=environment, timeout=120)
        calls = []
        for line in log.read_text(errors="replace").splitlines():
            call = line.split(" ", 1)[-1].strip()
            if call.startswith("openat(") and not any(flag in call for flag in ("O_WRONLY", "O_RDWR", "O_CREAT")):
                continue
            if call.startswith(("write(1,", "write(2,")):
                continue
            calls.append(call)
        return calls
    finally:
        shutil.rmtree(log.parent, ignore_errors=True)


def case_dry_run_changes_nothing_in_any_state(run):
    traced = not run.wine and shutil.which("strace") is not None
    pristine = run.scratch / "pristine"
    shutil.copytree(run.game, pristine)
    for name, make in states(run):
        shutil.rmtree(run.game)
        shutil.copytree(pristine, run.game)
        make()
        status = status_lines(run)
        before = snapshot(run.game)
        for function in FUNCTIONS:
            what = f"{function} --dry-run, {name}"
            result = run.run(args=[function, "--dry-run"], timeout=120)
            lines = result.output.decode("gbk").splitlines()
            if result.status not in (0, 1) or not lines or not lines[0].startswith("预演"):
                raise AssertionError(f"{what}: exit {result.status}, {result.output[:300]!r}")
            # What the files are, as status says it.
            expect_equal(status[0 if function in TEXT_FUNCTIONS else 1], lines[1], f"{what}: the state")
            told = "\n".join(lines[2:])
            expected = "不能进行：" if result.status == 1 else "将会："
            if expected not in told:
                raise AssertionError(f"{what}: no {expected!r} in {told!r}")
            expect_equal(before, snapshot(run.game), f"the game folder after {what}")
            if traced:
                expect_equal([], traced_changes(run, [function, "--dry-run"]), f"file-changing calls of {what}")
