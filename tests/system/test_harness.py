"""The system tests' desktop (harness.py): a window manager it reports started manages the
next window mapped, however soon that comes and however busy the machine is."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ROUNDS = 3


class WindowManager(unittest.TestCase):
    def test_a_window_mapped_at_once_is_managed(self):
        artifacts = tempfile.mkdtemp(prefix="brelmora-harness-")
        for manager in ("openbox", "xfwm4"):
            for round in range(ROUNDS):
                with self.subTest(manager=manager, round=round):
                    desk = harness.Desktop(f"harness-{manager}", artifacts)
                    try:
                        desk.window_manager(manager)
                        with harness.BareWindow(desk.env["DISPLAY"]) as window:
                            harness.wait_until(window.shown, 15,
                                               f"{manager} to show a window mapped at once")
                    finally:
                        desk.close()


if __name__ == "__main__":
    unittest.main()
