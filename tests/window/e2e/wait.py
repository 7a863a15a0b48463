"""Waiting on a condition, never on a duration, for the drive's steps."""

import time

STEP_TIMEOUT = 20  # seconds for any one wait; a healthy run needs far less


def wait_for(what, probe, timeout=STEP_TIMEOUT):
    """The first true result of `probe`, called again until `timeout`
    seconds have passed; then an AssertionError naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)
