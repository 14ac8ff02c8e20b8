"""Journeys of a picture that takes long to read: the picture window opens at once and says so,
and Esc stops the read."""

import os
import time

from journeys import SLOW, JourneyFailed, Orvix, check, wait_for

# A 382-byte drawing the desktop's SVG loader takes minutes to draw (a morphology of a large radius
# over a blurred turbulence), named as a picture the program hands to its picture helper.
SLOW_DRAWING = (
    '<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="4000"><filter id="f" x="0" y="0" '
    'width="1" height="1"><feTurbulence baseFrequency="0.002" numOctaves="12"/><feGaussianBlur '
    'stdDeviation="300"/><feMorphology operator="dilate" radius="200"/></filter><rect width="4000" '
    'height="4000" filter="url(#f)"/></svg>\n')


def descendants(pid):
    """The process ids below `pid`, from /proc."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            for task in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/children" % (p, task)) as f:
                    kids = [int(k) for k in f.read().split()]
                found += kids
                todo += kids
        except OSError:
            pass
    return found


def helpers_of(run):
    out = []
    for pid in descendants(run.proc.pid):
        try:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip().startswith("orv-picture-loa"):
                    out.append(pid)
        except OSError:
            pass
    return out


def j_slow_picture_opens_aside_and_esc_stops(j):
    """A drawing named .pct that the picture helper cannot finish for minutes: the picture window
    opens at once and says "Opening..." while the helper works (it paints); Esc stops it (it
    takes keys): the helper is gone and the words with it, well before the helper's own time
    limit, and the program goes on."""
    path = os.path.join(j.files, "slow.pct")
    with open(path, "w") as f:
        f.write(SLOW_DRAWING)
    run = Orvix(j, [path], label="slow")
    run.wait_ready()
    started = time.time()
    j.wait_screen_text("opening", ["opening...", "esc"], timeout=30)
    check(helpers_of(run), "no picture helper at work while the window says Opening...")
    j.display.key("Escape")
    pressed = time.time()
    wait_for("the picture helper to stop after Esc", lambda: not helpers_of(run), timeout=3)
    # The words go with the read (read from a new screen after Esc).
    deadline = time.time() + 10 * SLOW
    while True:
        text = j.screen_text(j.shot("after-esc"))
        if "opening" not in text:
            break
        if time.time() > deadline:
            raise JourneyFailed("Opening... still on the screen after Esc: %r" % text[:300])
        time.sleep(0.5)
    # All of it well inside the helper's own time limit (20 s): Esc stopped it, not the limit.
    check(pressed - started < 18, "Esc came only %.1f s after the start" % (pressed - started))
    check(run.proc.poll() is None, "the program ended")
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "slow_picture_opens_aside_and_esc_stops": j_slow_picture_opens_aside_and_esc_stops,
}
