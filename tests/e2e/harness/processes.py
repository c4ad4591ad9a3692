"""The processes the harness starts, each in its own process group.

Everything started here ends with its group, also when a test fails or the
run is interrupted (once install_cleanup has arranged that).
"""

import atexit
import os
import signal
import subprocess

_started = []


def start_process(args, **kwargs):
    # A process group, not a session of its own: a session is a scheduling
    # group of its own as well, and the nice value the tests run at would
    # not hold for what they start. Nothing started here reads a terminal.
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    process = subprocess.Popen(args, process_group=0, **kwargs)
    _started.append(process)
    return process


def stop_process(process, grace=5.0):
    """Ends process and everything in its process group. The group is only
    signalled while its leader is not yet reaped, so its id cannot have been
    handed to anyone else."""
    if process not in _started:
        return
    _started.remove(process)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if process.poll() is not None:
            return
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue
    process.wait()


def stop_all():
    for process in reversed(list(_started)):
        stop_process(process, grace=2.0)


def _on_signal(signum, _frame):
    stop_all()
    os._exit(128 + signum)


_cleanup_installed = False


def install_cleanup():
    """From here on, leaving Python or being told to stop ends everything
    started here."""
    global _cleanup_installed
    if _cleanup_installed:
        return
    _cleanup_installed = True
    atexit.register(stop_all)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, _on_signal)
