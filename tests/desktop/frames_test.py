"""Every window of the configurator lies wholly on screen with its title bar and frame, under a
real window manager, at 100, 125 and 150 % display scaling on small screens: the login, the
main window, Settings, Change Password, the progress dialog, the report and its list of differences
shown. The login and the main window open centred in the work area; the main window keeps
460 x 600 where that fits and otherwise takes the height there is.

    frames_test.py BRIVALO FAKE_PYINSTALLER

With BRIVALO_SCREENSHOTS=<folder>, the windows are saved there as the screen shows them.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

BRIVALO = PACKAGER = None  # from the command line

# (screen, pixels a task bar keeps at its bottom, display scalings). The third is Windows'
# 48-pixel task bar at 150 %.
SCREENS = [("1366x768", 0, (1.0, 1.25, 1.5)), ("1280x900", 0, (1.0, 1.25, 1.5)),
           ("1366x768", 72, (1.5,))]

GOLDEN = "{@BLOCK|VBAT|\n{@LIM1|3.2|3.4}}\n{@BLOCK|IDD|\n{@LIM2|0|15}}\n"
TARGET = "{@BLOCK|VBAT|\n{@LIM1|3.2|3.5}}\n{@BLOCK|ICC|\n"  # False, with differences


def scaled(size, scale):
    return tuple(round(n * scale) for n in size)


class WindowFrames(unittest.TestCase):
    def test_every_window_lies_on_screen(self):
        for size, bar, scales in SCREENS:
            with desktop.Display(size, bottom_bar=bar) as display:
                for scale in scales:
                    with self.subTest(screen=size, task_bar=bar, scale=scale):
                        # The screenshots: the small screen at 100 and 150 %.
                        self.walk_windows(display, scale, size == "1366x768" and not bar)

    def assert_on_screen(self, display, frame, what):
        area = display.work_area()
        self.assertTrue(desktop.contains(area, frame.outer()),
                        f"{what}: frame {frame.outer()} ({frame}) outside the work area {area}")

    def assert_centred(self, display, frame, what):
        """The window with its frame in the middle of the work area (to a pixel of rounding
        each way), as a window of its own opens at every scaling: it is placed again once the
        window manager has told its frame, which a busy machine may tell late."""
        ax, ay, aw, ah = display.work_area()

        def off_centre(shown):
            x, y, w, h = shown.outer()
            return max(abs((x - ax) - (ax + aw - x - w)), abs((y - ay) - (ay + ah - y - h)))
        try:
            desktop.wait_for("the window centred", lambda: off_centre(
                display.frame(frame.window)) <= 2)
        except AssertionError:
            shown = display.frame(frame.window)
            self.fail(f"{what}: {shown} is {off_centre(shown)} px off the centre of {aw}x{ah}")

    def shoot(self, display, frame, name):
        folder = os.environ.get("BRIVALO_SCREENSHOTS")
        if folder and self.screenshots:
            os.makedirs(folder, exist_ok=True)
            display.screenshot(os.path.join(folder, name + ".png"), frame.outer())

    def walk_windows(self, display, scale, screenshots):
        self.screenshots = screenshots
        files = os.path.join(display.folder, f"files-{scale}")
        os.makedirs(os.path.join(files, "target"))
        os.makedirs(os.path.join(files, "bin"))
        with open(os.path.join(files, "golden.log"), "w", encoding="utf-8") as out:
            out.write(GOLDEN)
        with open(os.path.join(files, "target", "equipment.log"), "w", encoding="utf-8") as out:
            out.write(TARGET)
        os.symlink(PACKAGER, os.path.join(files, "bin", "pyinstaller"))
        # The build fails, once the progress dialog has been read, with 40 lines of output: the
        # longest report.
        build = desktop.HeldBuild(files)
        app = desktop.Brivalo(display, BRIVALO, scale, path=os.path.join(files, "bin"),
                              env={"FAKE_PYI_EXIT": "1", "FAKE_PYI_LINES": "40", **build.env})
        try:
            login = display.settled_frame(display.wait_active("Brivalo"))
            self.assert_on_screen(display, login, "login")
            self.assert_centred(display, login, "login")
            self.assertEqual((login.width, login.height), scaled((380, 420), scale))

            main = display.settled_frame(app.login())
            self.assert_on_screen(display, main, "main window")
            self.assert_centred(display, main, "main window")
            area = display.work_area()
            full = scaled((460, 600), scale)
            self.assertEqual(main.width, full[0])
            if full[1] + main.top + main.bottom <= area[3]:
                self.assertEqual(main.height, full[1])
            else:  # the height there is, to a pixel of rounding
                x, y, w, h = main.outer()
                self.assertLessEqual(area[1] + area[3] - (y + h), 2, f"{main} in {area}")
            if scale in (1.0, 1.5):
                self.shoot(display, main, f"main-window-frame-{round(scale * 100)}")

            display.keys("ctrl+comma")
            settings = display.wait_active("Settings")
            self.assert_on_screen(display, display.settled_frame(settings), "Settings")
            display.keys("Tab", "space")  # from the name to "Change Password..."
            change = display.wait_active("Change Password")
            self.assert_on_screen(display, display.settled_frame(change), "Change Password")
            display.keys("Escape")
            display.wait_active("Settings")
            display.keys("Escape")
            display.wait_active("Brivalo")

            app.choose("Select Golden Log File", os.path.join(files, "golden.log"))
            display.wait_active("Brivalo")
            display.keys("Tab")
            app.choose("Select Target Equipment Log Folder", os.path.join(files, "target"))
            display.wait_active("Brivalo")
            display.keys("Tab", "space")  # Save
            progress = display.wait_active("Building Quenmark")
            self.assert_on_screen(display, display.settled_frame(progress), "progress")
            build.release()
            report = display.wait_active("Brivalo", other_than=main.window)
            self.assert_on_screen(display, display.settled_frame(report), "report")
            display.keys("Tab", "space")  # "Show Details..."
            differences = display.wait_active("Differences")
            shown = display.settled_frame(differences)
            self.assert_on_screen(display, shown, "the list of differences")
            if scale == 1.5:
                self.shoot(display, shown, "report-details-150")
            display.keys("Escape")  # the list, then the report
            display.wait_active("Brivalo", other_than=main.window)
            display.keys("Escape")
            display.wait_active("Brivalo")
        finally:
            app.end()


if __name__ == "__main__":
    desktop.skip_unless(desktop.X_TOOLS)
    BRIVALO, PACKAGER = (os.path.abspath(path) for path in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
