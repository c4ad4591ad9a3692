"""ProgramTest, the end-to-end tests' base, and their scripts' command line.

The command line of an end-to-end test script:
  <script> <path to mercavela> [unittest arguments]
"""

import os
import shutil
import sys
import tempfile
import unittest
import warnings

from . import layout, scaled
from .accessibility import atspi, states
from .desktop import SCREEN_SIZE, open_desktop
from .installation import Installation
from .processes import stop_process
from .waiting import wait_for

# What a fresh game's entries say through AT-SPI (their accessible texts;
# the lists show "Pfeffer  100", "----------", "Geld: 1000"), and the error
# dialog's title.
FRESH_MARKET = ["Pfeffer, Preis 100", "Muskat, Preis 30", "Nelken, Preis 50", "Vanille, Preis 20",
                "Zimt, Preis 10"]
FRESH_CARGO = ["Pfeffer, 0 Einheiten", "Muskat, 0 Einheiten", "Nelken, 0 Einheiten",
               "Vanille, 0 Einheiten", "Zimt, 0 Einheiten", "Trennlinie", "Geld 1000"]
PORTS = ["Alexandria", "Tunesien", "Venedig", "Rom", "Barcelona"]

DIALOG_TITLE = "mercavela"

WHITE = (255, 255, 255)
# A frame line stands out plainly from the white of the window and the lists.
FRAME_CONTRAST = 1.5
FOCUS_WIDTH = 2  # a list's focus frame inside its frame, in logical pixels

# What a leaked sanitizer report starts with; none may appear on stderr.
SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                     "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer")


class ProgramTest(unittest.TestCase):
    """Tests that each start the program afresh on one desktop, which the
    class opens before its first test and closes after its last. A subclass
    names the kind of desktop (DESKTOP, on a screen of SCREEN) and nothing
    else of its set-up; the desktop gives the input (self.desktop)."""

    DESKTOP = None  # a kind of desktop: X11Desktop, OpenboxDesktop, WaylandDesktop,
    # ScreenReaderDesktop, WineDesktop
    SCREEN = SCREEN_SIZE
    executable = None  # the program under test, set by run_tests()

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = open_desktop(cls.DESKTOP, screen=cls.SCREEN)
        cls.addClassCleanup(cls.desktop.close)

    def start(self, env=None, executable=None):
        """A fresh run of the program (the one under test unless executable
        names another) as the desktop runs its programs, ended when the test
        ends; env adds to the desktop's environment. Should the test fail, what the screen showed and what
        the program wrote to stderr are kept (keep_evidence)."""
        name = self.id().rsplit(".", 1)[-1]
        self._count_faults()

        def on_start(process):
            self.addCleanup(stop_process, process)
            self.addCleanup(self.keep_evidence)  # runs first, with the program still up

        return self.desktop.program_kind(self.desktop, executable or self.executable, name,
                                         on_start, env=env)

    def _faults(self):
        """How many failures and errors the run has had so far, subtests'
        included."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return None
        return len(result.failures) + len(result.errors)

    def _count_faults(self):
        if not hasattr(self, "_faults_before"):
            self._faults_before = self._faults()

    def keep_evidence(self):
        """Once this test has failed: a picture of the screen and the
        desktop's logs (every program's stderr, and its session programs'
        logs), copied into MERCAVELA_E2E_EVIDENCE (the build directory's
        e2e-evidence under CTest), and their paths on stderr, so that the
        test's log names them. Runs once per test."""
        if getattr(self, "_evidence_kept", False):
            return
        faults = self._faults()
        if faults is not None and faults == self._faults_before:
            return
        self._evidence_kept = True
        directory = os.environ.get("MERCAVELA_E2E_EVIDENCE") or os.path.join(
            tempfile.gettempdir(), "mercavela-e2e-evidence")
        os.makedirs(directory, exist_ok=True)
        stem = os.path.join(directory, self.id())
        kept = []
        try:
            self.desktop.save_screen(stem + ".png")
            kept.append(stem + ".png")
        except Exception as error:  # the evidence must not hide the failure
            print(f"no picture of the screen: {type(error).__name__}: {error}", file=sys.stderr)
        for log in self.desktop.logs():
            copy = f"{stem}.{os.path.basename(log)}"
            shutil.copyfile(log, copy)
            kept.append(copy)
        print("kept for the failure of " + self.id() + ":\n  " + "\n  ".join(kept),
              file=sys.stderr)

    def install(self):
        """The build under test installed, removed when the test ends. The
        build directory comes from MERCAVELA_BUILD_DIR; without it the test
        is skipped."""
        build_directory = os.environ.get("MERCAVELA_BUILD_DIR")
        if not build_directory:
            self.skipTest("MERCAVELA_BUILD_DIR names no build directory to install from")
        installation = Installation(build_directory)
        self.addCleanup(installation.remove)
        return installation

    def run_cases(self, cases, check):
        """Runs check(program, *case) for each case of the table, each in a
        program of its own."""
        for case in cases:
            with self.subTest(case=case):
                program = self.start()
                try:
                    check(program, *case)
                finally:
                    stop_process(program.process)

    def assertFreshGame(self, screen):
        """The reading shows a game as it starts: nothing bought, nothing
        selected, "0" in the box, in Alexandria, and no dialog."""
        self.assertEqual(screen.game(), {
            "market": FRESH_MARKET, "market selected": [],
            "cargo": FRESH_CARGO, "cargo selected": [],
            "ports": PORTS, "ports selected": [],
            "quantity": "0", "port": "Alexandria",
        })
        self.assertEqual(sorted(screen.buttons),
                         sorted(["kaufen", "verkaufen", "weitersegeln"]))
        self.assertEqual(screen.dialogs, [])

    def assertStandardErrorDialog(self, dialog):
        """dialog is the standard error dialog as a screen reader finds it:
        titled with the program's name, one message and the buttons OK, the
        default, and Cancel in this order. Its exact text is the unit tests'
        to check. (Qt tells AT-SPI nothing of modality; only real input can
        show it.)"""
        self.assertEqual(dialog.title, DIALOG_TITLE)
        self.assertEqual(len(dialog.labels), 1, "one message")
        self.assertTrue(dialog.labels[0].name, "the message reads as empty")
        self.assertEqual([button.name for button in dialog.buttons], ["OK", "Cancel"])
        self.assertEqual([states(button).contains(atspi.STATE_IS_DEFAULT)
                          for button in dialog.buttons], [True, False], "OK is the default")

    def assertWholeAtScale(self, picture, scale, frame_width):
        """picture, of the window alone at scale (a harness.Picture), shows
        every list's frame whole on all four sides (the style draws it
        frame_width logical pixels wide), and the hold all its lines of a
        fresh game: the last clear of its bottom, and nothing at its right,
        where no entry reaches and a scroll bar would stand."""
        lost = {}
        for name in ("ListBox1", "ListBox2", "ListBox3"):
            box = layout.control(name)
            outer, _ = scaled.device_box(box, scale)
            _, inner = scaled.device_box(box, scale, frame_width)
            if sides := scaled.sides_missing(picture, outer, inner, WHITE, FRAME_CONTRAST):
                lost[name] = sides
        self.assertEqual(lost, {}, "lists that have lost their frame on these sides")

        _, inside = scaled.device_box(layout.control("ListBox2"), scale, frame_width)
        lines = scaled.text_rows(picture, inside, WHITE)
        self.assertEqual(len(lines), len(FRESH_CARGO), f"lines of text in the hold: {lines}")
        self.assertLess(lines[-1][1], inside[3], "the last line reaches the bottom of the hold")
        left, top, right, bottom = inside
        right_third = (right - (right - left) // 3, top, right, bottom)
        self.assertEqual(scaled.stray_pixels(picture, right_third, WHITE, FRAME_CONTRAST)[:1], [],
                         "something stands at the right of the hold")

    def assertWholeAtScaleOnceDrawn(self, grab, scale, frame_width):
        """assertWholeAtScale on pictures from grab() until one shows it, or
        the deadline passes: a picture that has stopped changing proves
        nothing of a program the machine keeps waiting, whose window may
        stand half drawn for longer than two grabs take."""
        def whole():
            self.assertWholeAtScale(grab(), scale, frame_width)
            return True
        wait_for(whole, "the window whole at its scale")

    def assertFocusFrameWhole(self, picture, scale, frame_width, name):
        """picture, of the window alone at scale, shows the focus frame of
        the list called name (in the form) on all four sides, inside its
        frame of frame_width logical pixels."""
        box = layout.control(name)
        outer, _ = scaled.device_box(box, scale, frame_width)
        _, inner = scaled.device_box(box, scale, frame_width + FOCUS_WIDTH)
        self.assertEqual(scaled.sides_missing(picture, outer, inner, WHITE, scaled.TEXT_CONTRAST),
                         [], f"{name} shows no focus on these sides")

    def assertNoSanitizerReport(self, program):
        log = program.stderr()
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker, log, f"sanitizer report on stderr:\n{log}")

    def assertEnded(self, program):
        """The program ends by itself with exit code 0 and no sanitizer report."""
        code = program.wait_for_exit()
        self.assertEqual(code, 0, f"exit code {code}; stderr:\n{program.stderr()}")
        self.assertNoSanitizerReport(program)


def executable_argument():
    """The program under test, from the first argument."""
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} <path to mercavela> [unittest arguments]")
    executable = os.path.abspath(sys.argv[1])
    # Wine runs a Windows program whether it has the execute bit or not, and
    # one installed under Wine need not have it.
    windows = executable.lower().endswith(".exe")
    if not os.path.isfile(executable) or not (windows or os.access(executable, os.X_OK)):
        sys.exit(f"{executable} is not an executable")
    return executable


def run_tests():
    """Runs the calling script's tests on the program the first argument
    names, with the arguments after it."""
    ProgramTest.executable = executable_argument()
    # Our own warnings stay visible; pyatspi's deprecations of libatspi calls
    # and gi's import machinery are not ours to fix.
    warnings.simplefilter("default")
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
    warnings.filterwarnings("ignore", category=ImportWarning)
    unittest.main(module="__main__", argv=[sys.argv[0], *sys.argv[2:]], verbosity=2, warnings=False)
