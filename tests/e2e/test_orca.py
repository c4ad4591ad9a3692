"""A blind player's whole game under the real Orca screen reader.

The desktop is a screen-reader session (harness.ScreenReaderDesktop): Xvfb,
its D-Bus session and AT-SPI bus, and Debian's Orca logging what it would
speak. The game is played by keyboard alone, through the X server, one key
at a time: after each key the test waits until Orca has logged the key and
said what the key must bring, in order, after all it had said before the
key. Then Orca is ended, and its whole log is checked for what must never
be heard.
"""

import re

import harness

# The error dialog's text for the quantity "abc", as a screen reader hears it
# (line breaks are pauses, and count as blanks here).
DIALOG_TEXT = ('"abc" is an invalid integer. Press OK to ignore and risk data corruption. '
               'Press Cancel to kill the program.')

# The buy button as Orca names it when it gets the focus: "kaufen push
# button" (Orca 43) or "kaufen button" (Orca 48), never "verkaufen".
BUY_BUTTON = re.compile(r"^kaufen (push )?button")

# Each step: the key a blind player presses (an xdotool name), and what Orca
# must speak after it, in this order. Each text is part of one utterance,
# or matches a pattern; Orca also echoes keys and names roles in its own
# language. Every message the window announces is among them, so that none
# is still on its way to Orca when the next key comes.
STEPS = [
    (None, ["Marktplatz", "keine Auswahl"]),
    ("Down", ["Pfeffer, Preis 100", "Menge 10"]),
    ("End", ["Zimt, Preis 10", "Menge 100"]),
    ("Tab", [BUY_BUTTON]),
    ("space", ["Zimt, 100 Einheiten, Geld 0"]),
    # The rebuild left nothing selected: the same numbers say nothing was bought.
    ("space", ["Geld 0"]),
    ("shift+Tab", ["Zimt, Preis 10", "keine Auswahl"]),
    ("Up", ["Vanille, Preis 20", "Menge 0"]),
    ("Tab", [BUY_BUTTON]),
    ("Tab", ["verkaufen"]),
    ("Tab", ["Laderaum", "keine Auswahl"]),
    ("Down", ["Pfeffer, 0 Einheiten", "Menge 0"]),
    ("End", ["Geld 0"]),
    ("Up", ["Zimt, 100 Einheiten", "Menge 100"]),
    ("shift+Tab", ["verkaufen"]),
    ("space", ["Zimt, 0 Einheiten, Geld 1000"]),
    ("Tab", ["Laderaum", "keine Auswahl"]),
    ("Tab", ["Menge"]),
    ("Tab", ["weitersegeln"]),
    ("space", ["kein Zielhafen. Preise: Pfeffer 104, Muskat 22, Nelken 127, Vanille 395, Zimt 204"]),
    ("Tab", ["Zielhafen", "keine Auswahl"]),
    ("Down", ["Alexandria"]),
    ("Down", ["Tunesien"]),
    ("Down", ["Venedig"]),
    ("shift+Tab", ["weitersegeln"]),
    ("space", ["Venedig. Preise: Pfeffer 135, Muskat 21, Nelken 147, Vanille 248, Zimt 209"]),
    ("shift+Tab", ["Menge"]),
    ("a", []),
    ("b", []),
    ("c", []),
    ("shift+Tab", ["Laderaum", "keine Auswahl"]),
    ("shift+Tab", ["verkaufen"]),
    ("shift+Tab", [BUY_BUTTON]),
    # The error dialog: as it opens Orca reads it as an alert, by its title
    # and its whole text, and then says the focused button.
    ("space", ["alert mercavela", DIALOG_TEXT, "OK"]),
    # OK: the keyboard is back in the game, on the button that was pressed.
    ("Return", [BUY_BUTTON]),
]

# Never heard: the separator's dashes and the buttons' arrows.
NEVER = ["----------", ">>>", "<<<"]


# The names under which Orca logs the press of an xdotool key, where they
# differ: Orca 43 logs Shift+Tab as Backtab, Orca 48 as ISO_Left_Tab.
KEY_RECORDS = {"shift+Tab": ("Backtab", "ISO_Left_Tab")}


def is_press_of(record, name):
    """Whether a transcript record is Orca's record of pressing xdotool key name."""
    return record[0] == "key" and record[1] in KEY_RECORDS.get(name, (name,))


def says(record, words):
    """Whether a transcript record is an utterance with words in it (a text,
    or a pattern)."""
    if record[0] != "speech":
        return False
    return words.search(record[1]) is not None if isinstance(words, re.Pattern) \
        else words in record[1]


def spoken(records):
    """The records with line breaks within an utterance as blanks: they are
    pauses, and only the words count."""
    return [(kind, " ".join(text.split()) if kind == "speech" else text)
            for kind, text in records]


def listing(records):
    return "\n".join(f"{kind}: {text}" for kind, text in records)


class OrcaTest(harness.ProgramTest):
    DESKTOP = harness.ScreenReaderDesktop

    def hear_step(self, index, key_at, before):
        """Waits until Orca has logged the press of step index's key, after
        key_at (its record of the key before), and has said the step's words
        in order after record before (the first Orca logged after the key
        was pressed). The words need not follow the key's record: as Orca
        48 takes a key it first reads out a window that has become active,
        so the dialog a key opened can be heard before the key is logged.
        Returns where the key's record is."""
        key, expected = STEPS[index]
        missing = None

        def look():
            nonlocal missing
            records = spoken(self.desktop.heard())
            at = key_at
            if key is not None:
                at = next((i for i in range(key_at + 1, len(records))
                           if is_press_of(records[i], key)), None)
                if at is None:
                    missing = f"Orca's record of {key}"
                    return None
            position = before
            for words in expected:
                found = next((i for i in range(position, len(records))
                              if says(records[i], words)), None)
                if found is None:
                    missing = f"{words!r} after record {position}"
                    return None
                position = found + 1
            return (at,)  # true even where at is 0

        try:
            return harness.wait_for(look, f"step {index}")[0]
        except AssertionError:
            pass  # the failure below says what was missing, and what Orca said
        self.fail(f"step {index}, {key}: {missing} never came\n\n"
                  f"{listing(spoken(self.desktop.heard()))}")

    def test_a_whole_game_by_ear(self):
        program = self.start()
        self.desktop.park_pointer()
        self.desktop.focus_window(program.main_x_window())
        program.screen(lambda s: harness.states(s.market.accessible).contains(
            harness.atspi.STATE_FOCUSED), "the market focused")
        key_at = -1
        for index, (key, _) in enumerate(STEPS):
            before = len(self.desktop.heard())
            if key is not None:
                if len(key) == 1:
                    self.desktop.type_text(key)
                else:
                    self.desktop.keys(key)
            key_at = self.hear_step(index, key_at, before)
        program.check_running()
        records = spoken(self.desktop.transcript())
        program.check_running()
        self.assertNoSanitizerReport(program)

        transcript = listing(records)
        for never in NEVER:
            for kind, text in records:
                self.assertFalse(kind == "speech" and never in text, transcript)

        # The dialog's text is heard once, while the dialog is up: before the
        # key that answers it.
        told = [i for i, (kind, text) in enumerate(records)
                if kind == "speech" and "is an invalid integer" in text]
        answer = max(i for i, record in enumerate(records) if is_press_of(record, "Return"))
        self.assertEqual(len(told), 1, f"the dialog's text heard {len(told)} times\n\n{transcript}")
        self.assertLess(told[0], answer, f"the dialog's text heard only after OK\n\n{transcript}")


if __name__ == "__main__":
    harness.run_tests()
