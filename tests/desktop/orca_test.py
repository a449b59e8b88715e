"""The configurator as a blind engineer hears it: the real program and Orca, the screen reader,
on an accessibility bus of their own (at-spi-bus-launcher on a session bus of its own), Orca
speaking through speech-dispatcher and espeak-ng into a null sound device. What Orca says is
read from its debug log, a line "SPEECH OUTPUT: '...'" an utterance. Every status text of the
login and of the main window is heard once, when it appears, while the keyboard focus stays
where it is; the login window is announced by its heading, and the progress dialog's text is
spoken once.

    orca_test.py BRIVALO FAKE_PYINSTALLER
"""

import os
import re
import signal
import sys
import tempfile
import threading
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

BRIVALO = PACKAGER = None  # from the command line


class Orca:
    """A session bus with the accessibility bus on it, and Orca listening to it."""

    def __init__(self, display):
        self.display = display
        home = os.path.join(display.folder, "orca-home")
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, 0o700)
        with open(os.path.join(home, ".asoundrc"), "w", encoding="utf-8") as out:
            out.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        # speech-dispatcher, which Orca starts, speaks into that device (there is no PulseAudio).
        config = os.path.join(home, ".config", "speech-dispatcher")
        os.makedirs(config)
        with open(os.path.join(config, "speechd.conf"), "w", encoding="utf-8") as out:
            out.write('AudioOutputMethod "alsa"\nAddModule "espeak-ng" "sd_espeak-ng" '
                      '"espeak-ng.conf"\nDefaultModule espeak-ng\n')
        self._runtime = runtime
        # Orca looks for other Orcas with `pgrep -u UID -x orca`, which finds those of every
        # session on the machine (another test's, on a bus of its own), and either refuses to
        # start or, with --replace, kills them. This one is the only Orca on its bus: its pgrep
        # finds none.
        tools = os.path.join(home, "bin")
        os.makedirs(tools)
        with open(os.path.join(tools, "pgrep"), "w", encoding="utf-8") as out:
            out.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(tools, "pgrep"), 0o755)
        self.address = desktop.accessibility_bus(display, os.environ)
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                        PATH=tools + os.pathsep + os.environ.get("PATH", ""),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        DBUS_SESSION_BUS_ADDRESS=self.address)
        # Orca writes its debug log through a buffer of many lines, except to a terminal: the
        # log is a pseudo-terminal, read here as Orca writes it.
        self._log, terminal = os.openpty()
        tty.setraw(terminal)
        self._lines, self._lock = [], threading.Lock()
        threading.Thread(target=self._read_log, daemon=True).start()
        self._orca = display.start(["orca", "--debug-file", os.ttyname(terminal)], self.env)
        desktop.wait_for("Orca to start", lambda: "SPEECH OUTPUT" in self._text())
        self._heard = 0  # utterances already taken by says()

    def close(self):
        """Ends Orca, then speech-dispatcher, which left the process group it was started in
        (the one whose socket is in this test's folder): Orca starts it again as it ends."""
        desktop.end_group(self._orca)
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    args = cmdline.read().split(b"\0")
                if args[0].endswith(b"speech-dispatcher") and \
                        any(self._runtime.encode() in arg for arg in args):
                    os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass

    def _read_log(self):
        while True:
            try:
                data = os.read(self._log, 65536)
            except OSError:
                return
            with self._lock:
                self._lines.append(data.decode("utf-8", errors="replace"))

    def _text(self):
        with self._lock:
            return "".join(self._lines)

    def spoken(self):
        """Every utterance so far, in order, its white space as it is spoken: the log goes on
        with an utterance's further lines, indented, on lines of their own."""
        return [re.sub(r"\s+", " ", said) for said in
                re.findall(r"SPEECH OUTPUT: '(.*?)' ?(?:\{[^\n]*)?$", self._text(), re.S | re.M)]

    def says(self, text, timeout=desktop.PATIENCE):
        """Waits until Orca says `text` (in one utterance) after what an earlier call heard;
        returns how many times it has said it since."""
        def probe():
            new = self.spoken()[self._heard:]
            return [i for i, said in enumerate(new) if text in said]
        try:
            found = desktop.wait_for(f"Orca to say {text!r}", probe, timeout)
        except AssertionError as error:
            with tempfile.NamedTemporaryFile("w", prefix="brivalo-orca-", suffix=".out",
                                             delete=False, encoding="utf-8") as kept:
                kept.write(self._text())
            raise AssertionError(f"{error}; it said {self.spoken()[self._heard:]} (Orca's log "
                                 f"in {kept.name})") from None
        self._heard += found[-1] + 1
        return len(found)


class SpokenStatus(unittest.TestCase):
    def test_orca_speaks_every_status_text(self):
        with desktop.Display("1366x768") as display:
            orca = Orca(display)
            files = desktop.input_files(display.folder)
            # The choosers open in `files`: a short name is typed there, since every key
            # reaches the program only as fast as Orca takes it.
            self.build = desktop.HeldBuild(files)
            app = desktop.Brivalo(display, BRIVALO, path=os.path.join(files, "bin"), cwd=files,
                                  env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                                       "DBUS_SESSION_BUS_ADDRESS": orca.address,
                                       **self.build.env})
            try:
                self.walk(display, orca, app, files)
            finally:
                app.end()
                orca.close()

    @staticmethod
    def choose(display, orca, title, name):
        """Answers the chooser that the focused button opens with `name`, once Orca has
        presented it."""
        display.keys("space")
        display.wait_active(title)
        orca.says(title)
        # A key at a time, each once Orca has echoed it, so that it has reached the chooser: a
        # loaded machine's chooser lost keys typed while its list of completions opened.
        for key in name:
            display.type(key)
            orca.says("dot " if key == "." else f"{key} ")
        display.keys("Return")
        display.wait_active("Brivalo")

    def walk(self, display, orca, app, files):
        login = display.wait_active("Brivalo")
        orca.says("Authentication required")
        for remaining in (4, 3, 2, 1):
            display.type("wrong")
            display.keys("Return")
            orca.says(f"Incorrect password. {remaining} attempt(s) remaining.")
        display.keys("Return")  # the fifth failure
        orca.says("Locked. Press Ctrl+Shift+R for recovery.")
        display.keys("ctrl+shift+r")
        orca.says("Recovery mode: enter the default password.")
        display.type(desktop.DEFAULT_PASSWORD)
        display.keys("Return")
        main = display.wait_active("Brivalo", other_than=login)
        # Each step waits until Orca has followed the focus to where the next keys go.
        orca.says("1. Upload Golden Log")

        # Save with no packaging tools on PATH: the message, then the status line.
        self.choose(display, orca, "Select Golden Log File", "golden.log")
        orca.says("1. Upload Golden Log")
        display.keys("Tab")
        orca.says("2. Select Target Folder")
        self.choose(display, orca, "Select Target Equipment Log Folder", "target")
        orca.says("2. Select Target Folder")
        display.keys("Tab")
        orca.says("Save")
        display.keys("space")
        display.wait_active("Brivalo", other_than=main)
        orca.says("OK push button")
        display.keys("Return")
        orca.says("Save aborted - missing dependencies.")

        os.symlink(PACKAGER, os.path.join(files, "bin", "pyinstaller"))
        display.keys("space")  # the focus is still on Save
        display.wait_active("Building Quenmark")
        self.assertEqual(orca.says("Building runner..."), 1)
        desktop.wait_for("the progress dialog's text", lambda: any(
            "This may take 30-60 seconds." in said for said in orca.spoken()))
        self.build.release()
        orca.says("Saved. Result=True. Quenmark built.")  # set before the report opens
        display.wait_active("Brivalo", other_than=main)
        orca.says("OK push button")
        spoken = orca.spoken()
        self.assertEqual(len([said for said in spoken if "This may take 30-60 seconds." in said]),
                         1, spoken)
        display.keys("Return")
        display.wait_active("Brivalo")


if __name__ == "__main__":
    desktop.skip_unless(desktop.X_TOOLS + ("dbus-daemon", desktop.BUS_LAUNCHER, "orca",
                                           "speech-dispatcher"))
    BRIVALO, PACKAGER = (os.path.abspath(path) for path in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
