"""Xvfb with Debian's Orca screen reader, and the transcript of what Orca said."""

import os
import re
import signal
import subprocess
import time

from .processes import stop_process
from .waiting import DEADLINE, wait_for
from .x11_desktop import X11Desktop


_OWN_NAMESPACE = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]


def _own_namespace_works():
    """Whether a program can be started in a PID namespace with its own /proc
    here."""
    return subprocess.run([*_OWN_NAMESPACE, "true"], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=DEADLINE).returncode == 0


class ScreenReaderDesktop(X11Desktop):
    """Xvfb with Debian's Orca screen reader, logging everything it would
    speak to a debug file. Speech goes nowhere: SPEECHD_ADDRESS names a
    socket that does not exist, so Orca runs without a speech server (a
    speech-dispatcher without an audio device can block it) and still logs
    each utterance.

    Orca would write its log through a block buffer, in pieces of 8 KiB
    that end anywhere; a customisation it loads as it starts makes it write
    each line as it comes, so heard() follows what Orca says while it runs.
    A test waits after each key until Orca has said what the key brought,
    as a player does: Orca drops a queued event once a newer one of its kind
    comes from the same object, and reads a notification's text only when
    it gets to it, so a key pressed before Orca has got through the last
    one's events can take their words away. transcript() ends Orca and
    reads its whole log."""

    def _start_session(self):
        self.orca_log = os.path.join(self.directory, "orca.log")
        prefs = os.path.join(self.directory, "orca")
        os.mkdir(prefs)
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as customisation:
            customisation.write(LINE_BY_LINE)
        self._heard = OrcaLog(self.orca_log)
        env = dict(self.env, HOME=self.directory,
                   SPEECHD_ADDRESS="unix_socket:" + os.path.join(self.directory, "no-speech"))
        self.orca_out = os.path.join(self.directory, "orca.out")
        # Orca refuses to start while any other Orca of the same user runs,
        # on any display: in a process namespace of its own it sees none of
        # another test's, and ends everything it started as it ends. In a
        # chroot, where "/" is no mount point, unshare cannot make one; there
        # (the other release's root) the tests run in such a namespace
        # already, which shows no other Orca.
        orca = ["orca", "--user-prefs", prefs, "--debug-file", self.orca_log]
        if _own_namespace_works():
            orca = [*_OWN_NAMESPACE, *orca]
        with open(self.orca_out, "wb") as out:
            self.orca = self._start(orca,
                                    env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT)
        wait_for(self._orca_listens, "Orca listening on the accessibility bus")

    def _orca_listens(self):
        """Whether Orca writes its log line by line and has registered for
        focus events with the registry."""
        if self.orca.poll() is not None:
            with open(self.orca_out, errors="replace") as out:
                raise RuntimeError(f"orca ended with {self.orca.returncode}: {out.read().strip()}")
        if not self._heard.line_by_line():
            return False
        bus = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=self.env, capture_output=True, text=True, timeout=DEADLINE).stdout.strip()
        if not bus:
            return False
        events = subprocess.run(
            ["dbus-send", f"--bus={bus}", "--print-reply", "--dest=org.a11y.atspi.Registry",
             "/org/a11y/atspi/registry", "org.a11y.atspi.Registry.GetRegisteredEvents"],
            env=self.env, capture_output=True, text=True, timeout=DEADLINE).stdout
        return "focused" in events.lower()

    def logs(self):
        """Orca's debug log and its own output besides every program's
        stderr."""
        return super().logs() + [path for path in (self.orca_log, self.orca_out)
                                 if os.path.exists(path)]

    def heard(self):
        """What Orca's log holds so far, as records (see transcript_records)."""
        return self._heard.records()

    def transcript(self):
        """Ends Orca and returns its log as records in order: ("key", name)
        for each key press it processed, ("speech", text) for each
        utterance."""
        # To the group: unshare ignores the signal, Orca in it acts on it.
        os.killpg(self.orca.pid, signal.SIGTERM)
        for _ in range(10):  # Orca acts on the signal at its next input event
            time.sleep(0.5)
            self.keys("shift")
            try:
                self.orca.wait(timeout=2)
                break
            except subprocess.TimeoutExpired:
                continue
        stop_process(self.orca)
        with open(self.orca_log, errors="replace") as log:
            return transcript_records(log.read().split("\n"))[0]


# Orca loads orca-customizations.py from its settings folder as it starts.
# This one gives Orca's debug log a line buffer from then on, and says so in
# the log.
LINE_BY_LINE_MARK = "CUSTOMISATION: the log goes out line by line"
LINE_BY_LINE = f"""from orca import debug

debug.debugFile.reconfigure(line_buffering=True)
debug.debugFile.write("{LINE_BY_LINE_MARK}\\n")
"""


class OrcaLog:
    """Orca's debug log, read as it grows: only whole lines, and only whole
    utterances."""

    def __init__(self, path):
        self.path = path
        self._offset = 0  # where the lines not read yet begin
        self._lines = []  # whole lines read but not yet in a record
        self._records = []
        self._line_by_line = False

    def _read(self):
        try:
            with open(self.path, "rb") as log:
                log.seek(self._offset)
                data = log.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n")
        if end < 0:
            return
        self._offset += end + 1
        lines = data[:end].decode(errors="replace").split("\n")
        self._line_by_line = self._line_by_line or any(LINE_BY_LINE_MARK in line for line in lines)
        self._lines.extend(lines)
        records, used = transcript_records(self._lines, final=False)
        self._records.extend(records)
        del self._lines[:used]

    def line_by_line(self):
        """Whether Orca's log has said that it goes out line by line."""
        self._read()
        return self._line_by_line

    def records(self):
        self._read()
        return list(self._records)


# Orca's debug log: a message with a time stamp goes on over lines indented
# by 18 spaces, so an utterance of several lines (a dialog's text) takes as
# many lines of the log. Its record ends with the closing quote and the voice
# (" voice=name" and the voice's settings, "{...}").
KEY_PRESS = re.compile(r"^vvvvv PROCESS ATSPI_KEY_PRESSED_EVENT: '([^']*)'")
SPEECH_START = re.compile(r"SPEECH OUTPUT: '")
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)? ?(?:\{.*\})?$", re.DOTALL)
CONTINUED = " " * 18


def transcript_records(lines, final=True):
    """The records of Orca's debug log, given as its lines: ("key", name)
    for each key press Orca processed, ("speech", text) for each utterance,
    its line breaks included; and how many of the lines they took. Unless
    the lines are final, an utterance whose lines may not all be there yet
    is left for later."""
    records = []
    at = used = 0
    while at < len(lines):
        line = lines[at]
        at += 1
        if match := KEY_PRESS.search(line):
            records.append(("key", match.group(1)))
        elif SPEECH_START.search(line):
            message = line
            while not SPEECH.search(message) and at < len(lines) \
                    and lines[at].startswith(CONTINUED):
                message += "\n" + lines[at][len(CONTINUED):]
                at += 1
            match = SPEECH.search(message)
            if not match and at == len(lines) and not final:
                break
            records.append(("speech", match.group(1) if match else message))
        used = at
    return records, used
