"""The real configurator on a virtual X screen under a real window manager, as a person meets it.

Xvfb is the screen, openbox frames the windows with a title bar as Windows does, xdotool types
through the X keyboard, and what the window manager made of each window is read back from it:
xprop for the frame (_NET_FRAME_EXTENTS) and the work area, xwininfo for the position, xdotool
for the size. (xdotool's own position of a framed window counts the frame twice under openbox.)

Each test copies `brivalo` with its media into a folder of its own, since Save writes beside
the program, and points APPDATA at another.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77  # the exit status with which CTest counts a test as skipped

# The build's default password (CTest passes it); that of a default build otherwise.
DEFAULT_PASSWORD = os.environ.get("BRIVALO_TEST_PASSWORD", "Brivalo2026Default01")
X_TOOLS = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo")
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
LOG = "{@BLOCK|VBAT|\n{@LIM1|3.2|3.4}}\n"  # a golden log, and a target log equal to it


def skip_unless(tools):
    """Ends the test as skipped, with the reason, when a tool it needs is not installed."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print(f"SKIP: not installed: {' '.join(missing)} (scripts/setup.sh installs them)")
        sys.exit(SKIP)


# How long a test waits for what it needs (the screen, the window manager, a window, a screen
# reader's words) before it counts as failed. A wait ends as soon as the thing is there, so this
# is only the bound for a machine that is busy with much else: far beyond what one takes.
PATIENCE = 180.0


def wait_for(what, probe, timeout=PATIENCE):
    """Polls `probe` until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class Frame:
    """A window as the window manager shows it: its client area and its frame around it."""

    def __init__(self, window, x, y, width, height, left, right, top, bottom):
        self.window = window
        self.x, self.y, self.width, self.height = x, y, width, height
        self.left, self.right, self.top, self.bottom = left, right, top, bottom

    def outer(self):
        """(x, y, width, height) of the frame, title bar and borders included."""
        return (self.x - self.left, self.y - self.top, self.width + self.left + self.right,
                self.height + self.top + self.bottom)

    def __repr__(self):
        return (f"client {self.width}x{self.height}+{self.x}+{self.y}, frame "
                f"{self.left},{self.right},{self.top},{self.bottom}")


def end_group(process):
    """Ends `process` and the processes it started in its group (an accessibility bus
    launcher starts a bus of its own)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(5)
            break
        except subprocess.TimeoutExpired:
            continue


def contains(area, rect):
    ax, ay, aw, ah = area
    x, y, w, h = rect
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


class Display:
    """An Xvfb screen of `size` ("1366x768") with openbox; `bottom_bar` pixels at its bottom
    are kept free, as a task bar keeps them."""

    def __init__(self, size, bottom_bar=0):
        self.size = tuple(int(n) for n in size.split("x"))
        self._dir = tempfile.TemporaryDirectory(prefix="brivalo-desktop-")
        self.folder = self._dir.name
        self._processes = []
        try:
            self._start_screen(size, bottom_bar)
        except BaseException:
            self.close()
            raise

    def _start_screen(self, size, bottom_bar):
        read, write = os.pipe()
        self._start(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24",
                     "-nolisten", "tcp", "-fbdir", self.folder], pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as number:
            self.name = ":" + number.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        # Xvfb names its display before it takes connections on it.
        wait_for("the X server", lambda: self.x("xprop", "-root", "-len", "0", check=False,
                                                 status=True) == 0)
        config = os.path.join(self.folder, "rc.xml")
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as stock:
            rc = stock.read()
        margins = (f"<margins><top>0</top><bottom>{bottom_bar}</bottom><left>0</left>"
                   "<right>0</right></margins>")
        with open(config, "w", encoding="utf-8") as out:
            out.write(re.sub(r"<margins>.*?</margins>", margins, rc, flags=re.S))
        # openbox manages the screen once it names itself on the root window. One that ended
        # first (a busy X server may refuse its first connection) is started again.
        for _ in range(3):
            openbox = self._start(["openbox", "--config-file", config])
            wait_for("openbox", lambda: openbox.poll() is not None or "window id" in self.x(
                "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))
            if openbox.poll() is None:
                break
        else:
            with open(os.path.join(self.folder, "openbox.log"), encoding="utf-8") as log:
                raise AssertionError(f"openbox ended (exit status {openbox.poll()}): {log.read()}")
        wait_for("the work area", lambda: self.work_area()[3:] == (self.size[1] - bottom_bar,))
        # The pointer in a corner, where it hovers over no window.
        self.x("xdotool", "mousemove", str(self.size[0] - 1), str(self.size[1] - 1))

    def _start(self, args, env=None, stdout=None, **options):
        """Starts a process of its own group, its output in <folder>/<program>.log."""
        log = os.path.join(self.folder, os.path.basename(args[0]) + ".log")
        with open(log, "ab") as out:
            process = subprocess.Popen(args, env=env or getattr(self, "env", None),
                                       start_new_session=True, stdin=subprocess.DEVNULL,
                                       stdout=stdout or out, stderr=out, **options)
        self._processes.append(process)
        return process

    def start(self, args, env, stdout=None, cwd=None):
        """Starts a program on this screen; it is ended with the screen."""
        return self._start(args, env=dict(env, DISPLAY=self.name), stdout=stdout, cwd=cwd)

    def close(self):
        """Ends every process started here, with what each started in its group."""
        for process in reversed(self._processes):
            end_group(process)
            if process.stdout:
                process.stdout.close()
        self._dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def x(self, *args, check=True, status=False):
        """Runs an X tool on this screen and returns its output (its exit status with
        `status`)."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                timeout=PATIENCE)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(args)}: {result.stderr.strip()}")
        return result.returncode if status else result.stdout

    def work_area(self):
        """(x, y, width, height): the screen less what docks and task bars keep."""
        out = self.x("xprop", "-root", "_NET_WORKAREA")
        numbers = re.findall(r"\d+", out.split("=")[-1]) if "=" in out else []
        return tuple(int(n) for n in numbers[:4])

    def active(self):
        """The window that has the keyboard focus, and its title: the window manager's active
        window, once the X server's input focus is on it too (keys typed before would go
        elsewhere)."""
        window = self.x("xdotool", "getactivewindow", check=False).strip()
        if not window or self.x("xdotool", "getwindowfocus", check=False).strip() != window:
            return 0, ""
        return int(window), self.x("xdotool", "getwindowname", window, check=False).strip()

    def wait_active(self, title, other_than=0):
        """Waits until a window titled `title` (not `other_than`) has the focus; its id. When
        none comes, the screen as it was is saved beside the test's temporary files."""
        def probe():
            window, name = self.active()
            return window if name == title and window != other_than else 0
        try:
            return wait_for(f'the window "{title}"', probe)
        except AssertionError as error:
            with tempfile.NamedTemporaryFile(prefix="brivalo-desktop-", suffix=".png",
                                             delete=False) as file:
                shot = file.name
            self.screenshot(shot)
            raise AssertionError(f"{error}; the focus is on {self.active()}, screen in {shot}")

    def keys(self, *keys):
        self.x("xdotool", "key", "--delay", "30", *keys)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "20", text)

    def frame(self, window):
        """What the window manager made of `window`, once it has framed it."""
        def extents():
            out = self.x("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
            numbers = re.findall(r"\d+", out.split("=")[-1]) if "=" in out else []
            return [int(n) for n in numbers] if len(numbers) == 4 else None
        left, right, top, bottom = wait_for("the frame", extents)
        info = self.x("xwininfo", "-id", str(window))
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        shell = dict(line.split("=", 1) for line in self.x(
            "xdotool", "getwindowgeometry", "--shell", str(window)).split())
        return Frame(window, x, y, int(shell["WIDTH"]), int(shell["HEIGHT"]),
                     left, right, top, bottom)

    def settled_frame(self, window):
        """The frame once the window has stopped changing (it is fitted after it is framed)."""
        last = None
        for _ in range(60):
            frame = self.frame(window)
            now = (frame.outer(), frame.width, frame.height)
            if now == last:
                return frame
            last = now
            time.sleep(0.15)
        return frame

    def screenshot(self, path, rect=None):
        """Saves the screen, or `rect` of it, as PNG (Xvfb keeps the screen as an XWD file)."""
        with open(os.path.join(self.folder, "Xvfb_screen0"), "rb") as xwd:
            data = xwd.read()
        header = struct.unpack(">25I", data[:100])
        header_size, width, height, bytes_per_line, colours = (
            header[0], header[4], header[5], header[12], header[19])
        start = header_size + colours * 12
        x, y, w, h = rect or (0, 0, width, height)
        x, y = max(0, x), max(0, y)
        w, h = min(w, width - x), min(h, height - y)
        rows = []
        for row in range(y, y + h):
            line = data[start + row * bytes_per_line + x * 4:][: w * 4]  # B, G, R, unused
            rgb = bytearray(w * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(b"\0" + bytes(rgb))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body)))
        with open(path, "wb") as png:
            png.write(b"\x89PNG\r\n\x1a\n"
                      + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                      + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


class Brivalo:
    """The configurator, copied with its media into a folder of its own, on `display` at
    display scaling `scale`. `path` is the PATH it finds the packaging tools on; the choosers
    open in `cwd`."""

    def __init__(self, display, program, scale=1.0, path="", env=None, cwd=None):
        self.display = display
        self.folder = tempfile.mkdtemp(prefix="program-", dir=display.folder)
        self.program = os.path.join(self.folder, "brivalo")
        shutil.copy2(program, self.program)
        shutil.copytree(os.path.join(os.path.dirname(program), "media"),
                        os.path.join(self.folder, "media"))
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ, APPDATA=os.path.join(self.folder, "appdata"),
                           XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                           QT_SCALE_FACTOR=str(scale), PATH=path, **(env or {}))
        self.process = display.start([self.program], environment, cwd=cwd)

    def login(self, password=DEFAULT_PASSWORD):
        """Types the password into the login window; the main window's id."""
        login = self.display.wait_active("Brivalo")
        self.display.type(password)
        self.display.keys("Return")
        return self.display.wait_active("Brivalo", other_than=login)

    def choose(self, title, path):
        """Answers the chooser titled `title` (opened by the focused button) with `path`."""
        self.display.keys("space")
        self.display.wait_active(title)
        self.display.type(path)
        self.display.keys("Return")

    def end(self):
        end_group(self.process)


def accessibility_bus(display, env):
    """Starts a session bus of its own with the accessibility bus on it; its address."""
    bus = display.start(["dbus-daemon", "--session", "--nofork", "--print-address"], env,
                        stdout=subprocess.PIPE)
    address = bus.stdout.readline().decode().strip()
    display.start([BUS_LAUNCHER, "--launch-immediately"],
                  dict(env, DBUS_SESSION_BUS_ADDRESS=address))
    return address


def input_files(folder):
    """`folder`/files with golden.log, target/equipment.log (equal to it) and an empty bin/
    for the packaging tools; its path."""
    files = os.path.join(folder, "files")
    for sub in ("target", "bin"):
        os.makedirs(os.path.join(files, sub))
    for name in ("golden.log", "target/equipment.log"):
        with open(os.path.join(files, name), "w", encoding="utf-8") as out:
            out.write(LOG)
    return files


class HeldBuild:
    """Environment for the stand-in packager that holds every build until `release`, so that a
    test reads the progress dialog while it is surely there, however busy the machine."""

    def __init__(self, folder):
        self._file = os.path.join(folder, "release-build")
        self.env = {"FAKE_PYI_WAIT_FOR": self._file}

    def release(self):
        with open(self._file, "w", encoding="utf-8"):
            pass
