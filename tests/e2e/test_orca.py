"""A blind player's whole game under the real Orca screen reader.

The desktop is a screen-reader session (harness.ScreenReaderDesktop): Xvfb,
its D-Bus session and AT-SPI bus, and Debian's Orca logging what it would
speak. The game is played by keyboard alone, through the X server, waiting
after each key until Orca falls quiet; then Orca is ended, and each step's
words are looked for in its log after that step's first key.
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

# Each step: the keys a blind player presses (xdotool names), and what Orca
# must speak after them, in this order. Each text is part of one utterance,
# or matches a pattern; Orca also echoes keys and names roles in its own
# language.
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
    # The error dialog: as it opens Orca reads it as an alert, by its title
    # and its whole text, and then says the focused button.
    (["shift+Tab", "a", "b", "c", "shift+Tab", "shift+Tab", "shift+Tab", "space"],
     ["kaufen", "alert mercavela", DIALOG_TEXT, "OK"]),
    # OK: the keyboard is back in the game, on the button that was pressed.
    (["Return"], [BUY_BUTTON]),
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


class OrcaTest(harness.ProgramTest):
    DESKTOP = harness.ScreenReaderDesktop

    def test_a_whole_game_by_ear(self):
        program = self.start()
        self.desktop.park_pointer()
        self.desktop.focus_window(program.main_x_window())
        program.screen(lambda s: harness.states(s.market.accessible).contains(
            harness.atspi.STATE_FOCUSED), "the market focused")
        self.desktop.wait_until_quiet()
        for step_keys, _ in STEPS:
            for key in step_keys:
                if len(key) == 1:
                    self.desktop.type_text(key)
                else:
                    self.desktop.keys(key)
                self.desktop.wait_until_quiet()
        program.check_running()
        # Line breaks within an utterance are pauses; only the words count.
        records = [(kind, " ".join(text.split()) if kind == "speech" else text)
                   for kind, text in self.desktop.transcript()]
        program.check_running()
        self.assertNoSanitizerReport(program)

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
                              if says(records[i], words)), None)
                self.assertIsNotNone(found, f"step {index}, {step_keys}: {words!r} not heard "
                                            f"after record {position}\n\n{transcript}")
                position = found + 1
            heard_up_to = position

        # The dialog's text is heard once, while the dialog is up: before the
        # key that answers it.
        told = [i for i, (kind, text) in enumerate(records)
                if kind == "speech" and "is an invalid integer" in text]
        answer = max(i for i, record in enumerate(records) if is_press_of(record, "Return"))
        self.assertEqual(len(told), 1, f"the dialog's text heard {len(told)} times\n\n{transcript}")
        self.assertLess(told[0], answer, f"the dialog's text heard only after OK\n\n{transcript}")


if __name__ == "__main__":
    harness.run_tests()
