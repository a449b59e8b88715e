"""The configurator as a screen reader meets it: the real program on an accessibility bus
(at-spi-bus-launcher on a session bus of its own), read with pyatspi as Orca reads it. Every
entry, button and image of every window has a name, each entry is labelled by the label beside
it, the status lines are status bars whose changes are heard, and after a build the focus is
on Save however Save was pressed, and after a chooser closes on the button that opened it.

    accessibility_test.py BRIVALO FAKE_PYINSTALLER

Debian's pyatspi is a module of Debian's own /usr/bin/python3.
"""

import importlib.util
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

BRIVALO = PACKAGER = None  # from the command line


class ScreenReader:
    """A session bus with the accessibility bus on it, and pyatspi listening to it."""

    def __init__(self, display):
        self.display = display
        self.address = desktop.accessibility_bus(display, os.environ)
        # pyatspi finds the buses through the environment when it is first imported.
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=self.address, DISPLAY=display.name)
        import pyatspi
        from gi.repository import GLib
        self.atspi, self._context = pyatspi, GLib.MainContext.default()
        self.heard = []  # (role, name) of every object whose name changed
        pyatspi.Registry.registerEventListener(self._on_name_change,
                                               "object:property-change:accessible-name")
        # As a screen reader listens: the program then reports windows and states as they
        # change, and what pyatspi keeps of them stays true.
        pyatspi.Registry.registerEventListener(lambda event: None, "window", "object:state-changed")

    def _on_name_change(self, event):
        try:
            self.heard.append((event.source.getRoleName(), event.source.name))
        except Exception:  # gone already (GLib.GError)
            pass

    def wait(self, what, probe, timeout=desktop.PATIENCE):
        """Like desktop.wait_for, taking in the events that came meanwhile."""
        def pumped():
            while self._context.iteration(False):
                pass
            return probe()
        return desktop.wait_for(what, pumped, timeout)

    def hears(self, role, name):
        self.wait(f"a {role} to say {name!r}", lambda: (role, name) in self.heard)

    def application(self):
        for app in self.atspi.Registry.getDesktop(0):
            if app is not None and app.name == "Brivalo":
                return app
        return None

    def window(self, role, name):
        """The window with that role and name, once it has the keyboard focus (which the
        window manager tells more reliably than a state that pyatspi may have kept)."""
        self.display.wait_active(name)

        def probe():
            for window in self.application() or []:
                if (window is not None and window.getRoleName() == role and window.name == name
                        and window.getState().contains(self.atspi.STATE_SHOWING)):
                    return window
            return None
        return self.wait(f"the {role} {name!r}", probe)


def descendants(accessible):
    for child in accessible:
        if child is not None:
            yield child
            yield from descendants(child)


def find(window, role, name=None):
    for accessible in descendants(window):
        if accessible.getRoleName() == role and name in (None, accessible.name):
            return accessible
    raise AssertionError(f"no {role} {name!r} in {window.name!r}")


class Accessibility(unittest.TestCase):
    NAMED = {"text", "entry", "password text", "push button", "toggle button", "image", "icon",
             "progress bar"}

    def assert_all_named(self, window):
        unnamed = [a.getRoleName() for a in descendants(window)
                   if a.getRoleName() in self.NAMED and not a.name.strip()]
        self.assertEqual(unnamed, [], f"without a name in {window.name!r}")

    def assert_labelled(self, window, role, name, label):
        entry = find(window, role, name)
        labels = [relation.getTarget(i).name for relation in entry.getRelationSet()
                  if relation.getRelationType() == self.reader.atspi.RELATION_LABELLED_BY
                  for i in range(relation.getNTargets())]
        self.assertEqual(labels, [label])

    def test_a_screen_reader_finds_every_control_and_hears_the_status(self):
        with desktop.Display("1366x768") as display:
            self.reader = reader = ScreenReader(display)
            files = desktop.input_files(display.folder)
            self.build = desktop.HeldBuild(files)
            app = desktop.Brivalo(display, BRIVALO, path=os.path.join(files, "bin"),
                                  env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                                       "DBUS_SESSION_BUS_ADDRESS": reader.address,
                                       **self.build.env})
            try:
                self.walk(display, reader, app, files)
            finally:
                app.end()

    def close_choosers(self, display, reader, main, files):
        """Twelve closings of the two choosers, cancelled and answered: each time the main
        window is active and the button that opened the chooser has the focus."""
        display.keys("shift+Tab", "shift+Tab")  # from Save to the first button
        choosers = [("1. Upload Golden Log", "Select Golden Log File", "golden.log"),
                    ("2. Select Target Folder", "Select Target Equipment Log Folder", "target")]
        for closing in range(12):
            button, title, name = choosers[closing % 2]
            focused = find(main, "push button", button)
            reader.wait(f"the focus on {button!r}",
                        lambda: focused.getState().contains(reader.atspi.STATE_FOCUSED))
            display.keys("space")
            display.wait_active(title)
            if closing % 4 < 2:
                display.keys("Escape")
            else:
                display.type(os.path.join(files, name))
                display.keys("Return")
            display.wait_active("Brivalo")
            reader.wait(f"the focus back on {button!r} after closing {closing + 1}",
                        lambda: focused.getState().contains(reader.atspi.STATE_FOCUSED)
                        and main.getState().contains(reader.atspi.STATE_ACTIVE))
            display.keys("Tab" if closing % 2 == 0 else "shift+Tab")

    def walk(self, display, reader, app, files):
        login = reader.window("dialog", "Brivalo")
        self.assert_all_named(login)
        find(login, "image", "Brivalo logo")
        find(login, "push button", "Login")
        self.assert_labelled(login, "password text", "Password", "Password:")
        display.type("wrong")
        display.keys("Return")
        reader.hears("status bar", "Incorrect password. 4 attempt(s) remaining.")

        display.type(desktop.DEFAULT_PASSWORD)
        display.keys("Return")
        main = reader.window("frame", "Brivalo")
        self.assert_all_named(main)
        find(main, "image", "Brivalo logo")
        find(main, "push button", "Settings")  # the gear
        for button in ("1. Upload Golden Log", "2. Select Target Folder", "Save"):
            find(main, "push button", button)
        status = find(main, "status bar")

        display.keys("ctrl+comma")
        settings = reader.window("dialog", "Settings")
        self.assert_all_named(settings)
        self.assert_labelled(settings, "text", "Engineer name", "Engineer name:")
        for button in ("Change Password...", "Save", "Cancel"):
            find(settings, "push button", button)
        display.keys("Tab", "space")
        change = reader.window("dialog", "Change Password")
        self.assert_all_named(change)
        for entry in ("Current password", "New password", "Confirm new"):
            self.assert_labelled(change, "password text", entry, entry + ":")
        display.keys("Escape")
        reader.window("dialog", "Settings")
        display.keys("Escape")
        reader.window("frame", "Brivalo")

        # Save with no packaging tools on PATH: the message, then the status line.
        app.choose("Select Golden Log File", os.path.join(files, "golden.log"))
        reader.window("frame", "Brivalo")
        display.keys("Tab")
        app.choose("Select Target Equipment Log Folder", os.path.join(files, "target"))
        reader.window("frame", "Brivalo")
        display.keys("Tab", "space")
        box = reader.window("alert", "Brivalo")
        self.assert_all_named(box)
        find(box, "image", "Error")
        self.assertTrue(any(a.name.startswith("Python is not installed")
                            for a in descendants(box)))
        display.keys("Return")
        reader.hears("status bar", "Save aborted - missing dependencies.")

        # With the packager there, Save clicked with the mouse while the focus is elsewhere.
        os.symlink(PACKAGER, os.path.join(files, "bin", "pyinstaller"))
        display.keys("shift+Tab")
        save = find(main, "push button", "Save")
        extents = save.get_extents(reader.atspi.DESKTOP_COORDS)
        display.x("xdotool", "mousemove", str(extents.x + extents.width // 2),
                  str(extents.y + extents.height // 2), "click", "1")
        progress = reader.window("dialog", "Building Quenmark")
        self.assert_all_named(progress)
        # Its text once, in its label: a description repeating it would be spoken again.
        find(progress, "label", "Building Quenmark ...\nThis may take 30-60 seconds.")
        self.assertEqual(progress.description, "")
        find(progress, "progress bar", "Building Quenmark")
        self.assertEqual(status.name, "Building runner...")
        self.build.release()
        report = reader.window("alert", "Brivalo")
        find(report, "image", "Information")
        display.keys("Return")
        reader.hears("status bar", "Saved. Result=True. Quenmark built.")
        reader.window("frame", "Brivalo")
        self.assertTrue(reader.wait("the focus on Save", lambda: save.getState().contains(
            reader.atspi.STATE_FOCUSED)))
        self.close_choosers(display, reader, main, files)


if __name__ == "__main__":
    desktop.skip_unless(desktop.X_TOOLS + ("dbus-daemon", desktop.BUS_LAUNCHER))
    if not importlib.util.find_spec("pyatspi"):
        print(f"SKIP: {sys.executable} has no pyatspi (Debian: python3-pyatspi)")
        sys.exit(desktop.SKIP)
    BRIVALO, PACKAGER = (os.path.abspath(path) for path in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
