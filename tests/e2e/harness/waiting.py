"""Waiting for a condition on the desktop, with one deadline for all of it."""

import time

POLL_INTERVAL = 0.05  # seconds between two looks
DEADLINE = 60.0  # seconds until a condition counts as never met, on a busy machine too


def wait_for(look, what, deadline=DEADLINE):
    """Calls look() every POLL_INTERVAL until it returns something true and
    returns that. Fails with what and the last answer (or the last error) when
    the deadline passes first."""
    end = time.monotonic() + deadline
    last = None
    while True:
        try:
            last = look()
            if last:
                return last
        except Exception as error:  # the UI may be rebuilding under us
            last = f"{type(error).__name__}: {error}"
        if time.monotonic() >= end:
            raise AssertionError(f"gave up after {deadline:.0f} s waiting for {what}; "
                                 f"last look: {last!r}")
        time.sleep(POLL_INTERVAL)
