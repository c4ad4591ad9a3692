"""A blind player's whole game under the real Orca screen reader.

The desktop is a screen-reader session: the private Xvfb, D-Bus session and
AT-SPI bus of the harness, and Debian's Orca on them with its debug log. Speech
goes nowhere: SPEECHD_ADDRESS names a socket that does not exist, so Orca
runs without a speech server and logs every utterance it would speak. The
game is played by keyboard alone, through the X server, and each step asserts
from the log what Orca would say after its keys.

Orca writes its log through a buffer and flushes it only when it exits, which
it does on the next input event after a signal; so the log is read once, at
the end, and cut into steps at Orca's own records of each step's first key.
Until then the test only watches the log grow: each key waits until Orca has
been quiet for a while, as a player waits to hear what a key brought. Orca
drops a queued event once a newer one of its kind arrives from the same
object, so keys pressed faster than it speaks would skip what they brought.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

import harness
from harness import keys, start_process, stop_process, wait_for, xdotool

QUIET = 0.8  # seconds without a new line in Orca's log that count as Orca being idle

# Each step: the keys a blind player presses (xdotool names), and what Orca
# must speak after them, in this order. Each text is part of one utterance;
# Orca also echoes keys and names roles in its own language.
STEPS = [
    ([], ["Marktplatz", "keine Auswahl"]),
    (["Down"], ["Pfeffer, Preis 100", "Menge 10"]),
    (["End"], ["Zimt, Preis 10", "Menge 100"]),
    (["Tab"], ["kaufen"]),
    (["space"], ["Zimt, 100 Einheiten, Geld 0"]),
    # The rebuild left nothing selected: the same numbers say nothing was bought.
    (["space"], ["Geld 0"]),
    (["shift+Tab"], ["Zimt, Preis 10", "keine Auswahl"]),
    (["Up"], ["Vanille, Preis 20", "Menge 0"]),
    (["Tab", "Tab", "Tab"], ["verkaufen", "Laderaum", "keine Auswahl"]),
    (["Down"], ["Pfeffer, 0 Einheiten", "Menge 0"]),
    (["End"], ["Geld 0"]),
    (["Up"], ["Zimt, 100 Einheiten", "Menge 100"]),
    (["shift+Tab"], ["verkaufen"]),
    (["space"], ["Zimt, 0 Einheiten, Geld 1000"]),
    (["Tab", "Tab", "Tab"], ["Menge", "weitersegeln"]),
    (["space"], ["kein Zielhafen. Preise: Pfeffer 104, Muskat 22, Nelken 127, Vanille 395, Zimt 204"]),
    (["Tab"], ["Zielhafen", "keine Auswahl"]),
    (["Down", "Down", "Down"], ["Alexandria", "Tunesien", "Venedig"]),
    (["shift+Tab", "space"], ["weitersegeln",
                              "Venedig. Preise: Pfeffer 135, Muskat 21, Nelken 147, Vanille 248, Zimt 209"]),
    # The error dialog: Orca names it by its role and title, then its button.
    (["shift+Tab", "a", "b", "c", "shift+Tab", "shift+Tab", "shift+Tab", "space"],
     ["kaufen", "alert mercavela", "OK"]),
    (["Return"], []),
]

# Never heard: the separator's dashes and the buttons' arrows.
NEVER = ["----------", ">>>", "<<<"]


class ScreenReader:
    """Orca on desktop, logging what it would speak."""

    def __init__(self, desktop):
        self.log = os.path.join(desktop.directory, "orca.log")
        prefs = os.path.join(desktop.directory, "orca")
        os.mkdir(prefs)
        env = dict(desktop.env, HOME=desktop.directory,
                   SPEECHD_ADDRESS="unix_socket:" + os.path.join(desktop.directory, "no-speech"))
        with open(os.path.join(desktop.directory, "orca.out"), "wb") as out:
            self.process = start_process(["orca", "--user-prefs", prefs, "--debug-file", self.log],
                                         env=env, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=subprocess.STDOUT)
        # Orca listens once it has registered for focus events with the registry.
        wait_for(lambda: self._listening(desktop), "Orca listening on the accessibility bus")

    def _listening(self, desktop):
        if self.process.poll() is not None:
            raise AssertionError(f"Orca ended with {self.process.returncode}")
        bus = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=desktop.env, capture_output=True, text=True).stdout.strip()
        if not bus:
            return False
        events = subprocess.run(
            ["dbus-send", f"--bus={bus}", "--print-reply", "--dest=org.a11y.atspi.Registry",
             "/org/a11y/atspi/registry", "org.a11y.atspi.Registry.GetRegisteredEvents"],
            env=desktop.env, capture_output=True, text=True).stdout
        return "focused" in events.lower()

    def wait_until_quiet(self):
        """Waits until Orca's log has not grown for QUIET seconds."""
        size, since = -1, time.monotonic()
        end = since + harness.DEADLINE
        while time.monotonic() < end:
            time.sleep(0.1)
            now = os.path.getsize(self.log) if os.path.exists(self.log) else 0
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= QUIET:
                return
        raise AssertionError("Orca never fell quiet")

    def transcript(self):
        """Stops Orca and returns its log as (kind, text) records in order:
        ("key", name) for each key press it processed, ("speech", text) for
        each utterance."""
        os.kill(self.process.pid, signal.SIGTERM)
        # Orca acts on the signal at its next input event.
        for _ in range(10):
            time.sleep(0.5)
            keys("shift")
            try:
                self.process.wait(timeout=2)
                break
            except subprocess.TimeoutExpired:
                continue
        stop_process(self.process)
        records = []
        with open(self.log, errors="replace") as log:
            for line in log:
                if match := re.search(r"^vvvvv PROCESS ATSPI_KEY_PRESSED_EVENT: '([^']*)'", line):
                    records.append(("key", match.group(1)))
                elif match := re.search(r"SPEECH OUTPUT: '(.*)'", line):
                    records.append(("speech", match.group(1)))
        return records


# The names under which Orca logs the press of an xdotool key, where they
# differ: Orca 43 logs Shift+Tab as Backtab, Orca 48 as ISO_Left_Tab.
KEY_RECORDS = {"shift+Tab": ("Backtab", "ISO_Left_Tab")}


def is_press_of(record, name):
    """Whether a transcript record is Orca's record of pressing xdotool key name."""
    return record[0] == "key" and record[1] in KEY_RECORDS.get(name, (name,))


class OrcaTest(unittest.TestCase):
    maxDiff = None

    def test_a_whole_game_by_ear(self):
        desktop = harness.open_desktop()
        self.addCleanup(desktop.close)
        reader = ScreenReader(desktop)
        program = harness.Program(desktop, EXECUTABLE, "mercavela", lambda process: None)
        window = program.main_x_window()
        harness.park_pointer()
        xdotool("windowfocus", "--sync", window)

        reader.wait_until_quiet()
        for step_keys, _ in STEPS:
            for key in step_keys:
                if len(key) == 1:
                    harness.type_text(key)
                else:
                    keys(key)
                reader.wait_until_quiet()
        program.check_running()
        records = reader.transcript()
        program.check_running()

        transcript = "\n".join(f"{kind}: {text}" for kind, text in records)
        for never in NEVER:
            for kind, text in records:
                self.assertFalse(kind == "speech" and never in text, transcript)

        # Each step's words are heard after its first key and after the
        # words of the step before, in order. Orca may still be speaking a
        # step's result when the next key arrives, so a step's words may
        # follow the next step's key record.
        key_at = -1  # the record of the last step's first key
        heard_up_to = 0  # the record after the last word heard
        for index, (step_keys, expected) in enumerate(STEPS):
            if step_keys:
                key_at = next((i for i in range(key_at + 1, len(records))
                               if is_press_of(records[i], step_keys[0])), None)
                self.assertIsNotNone(key_at, f"Orca never got {step_keys[0]} of step {index}\n\n"
                                             f"{transcript}")
            position = max(key_at + 1, heard_up_to)
            for words in expected:
                found = next((i for i in range(position, len(records))
                              if records[i][0] == "speech" and words in records[i][1]), None)
                self.assertIsNotNone(found, f"step {index}, {step_keys}: {words!r} not heard "
                                            f"after record {position}\n\n{transcript}")
                position = found + 1
            heard_up_to = position


if __name__ == "__main__":
    EXECUTABLE = harness.executable_argument()
    if shutil.which("orca") is None:
        print("Orca is not installed: skipped")
        sys.exit(77)
    harness.run_tests()
