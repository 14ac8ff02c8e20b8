"""Journeys of sounds and videos in the preview: a wave file opened from the command line plays
to its end (the program's sound output written into a wave file, then measured) with its length
and format in the status bar; AVI, MP4, WebM and Ogg videos play in the window (their colour on the
screen); an animated GIF plays at once, pauses, plays on and stops, and Copy takes
the frame entered in "Enter Frame"."""

import os
import subprocess
import time

from journeys import CONVERT, SCREEN, SLOW, JourneyFailed, Orvix, check, need_tools
from journeys_sizes import wave_millis

GST_LAUNCH = "/usr/bin/gst-launch-1.0"
SOX = "/usr/bin/sox"
STATUS_BAR = (0, SCREEN[1] - 40, SCREEN[0], 40)


def hear_into(j):
    folder = os.path.join(j.work, "heard")
    os.makedirs(folder, exist_ok=True)
    j.display.env["ORV_SOUND_SINK"] = 'wavenc ! filesink location="%s"' % os.path.join(folder, "sound-%n.wav")
    return os.path.join(folder, "sound-1.wav")


def j_wave_plays_with_its_format(j):
    """A 1.5 s stereo wave file at 22,050 Hz opened from the command line: the status bar shows
    "00:01; stereo/16 bits; 22.05 kHz", and the whole sound reaches the sound output."""
    wave = os.path.join(j.files, "tone a.wav")
    subprocess.run([SOX, "-n", "-r", "22050", "-c", "2", "-b", "16", wave, "synth", "1.5", "sine", "440"], check=True)
    heard = hear_into(j)
    run = Orvix(j, [wave], label="wave")
    run.wait_ready()
    run.wait_hook(r"^viewer Preview .*tone a\.wav$")
    j.wait_screen_text("wave-status", ["stereo/16", "22.05"], box=STATUS_BAR)
    deadline = time.time() + 20 * SLOW
    while time.time() < deadline:
        ms = wave_millis(heard)
        if ms is not None:
            check(abs(ms - 1500) <= 60, "the sound played for %d ms, not the file's 1500" % ms)
            break
        time.sleep(0.3)
    else:
        raise JourneyFailed("the wave file's sound never reached the output")
    run.terminate()
    run.wait_exit()


# The containers a video comes in, each with an encoder of its own: a pipeline tail per file.
VIDEO_FILES = [
    ("clip.avi", ["jpegenc", "!", "avimux"]),
    ("clip.mp4", ["videoconvert", "!", "x264enc", "!", "mp4mux"]),
    ("clip.webm", ["videoconvert", "!", "vp8enc", "!", "webmmux"]),
    ("clip.ogg", ["videoconvert", "!", "theoraenc", "!", "oggmux"]),
]


def j_video_plays_in_the_window(j):
    """Videos of one colour in AVI, MP4, WebM and Ogg files, each opened from the command line:
    the colour fills a 160 x 120 place in the window while it plays (none opens as a hex dump)."""
    hear_into(j)
    for name, tail in VIDEO_FILES:
        video = os.path.join(j.files, name)
        subprocess.run([GST_LAUNCH, "-q", "videotestsrc", "num-buffers=100", "pattern=solid-color",
                        "foreground-color=0xff2040e0", "!", "video/x-raw,width=160,height=120,framerate=10/1", "!"]
                       + tail + ["!", "filesink", "location=" + video], check=True)
        run = Orvix(j, [video], label=name)
        run.wait_ready()
        run.wait_hook(r"^viewer Preview .*%s$" % name.replace(".", r"\."))
        deadline = time.time() + 15 * SLOW
        while True:
            # (Compressed frames and the YUV way to the screen move the colour a little.)
            count = j.colour_pixels(j.shot(name), "#2040E0", fuzz="8%")
            if count > 160 * 120 * 0.8:
                break
            check(time.time() < deadline, "%s: the video's colour is on %d pixels" % (name, count))
            time.sleep(0.5)
        run.terminate()
        run.wait_exit()


XCLIP = "/usr/bin/xclip"


def gif_colours(j, seconds):
    """The frame colours seen on the screen over some seconds (a burst of screenshots, read
    afterwards: reading one takes longer than a frame shows)."""
    shots = []
    deadline = time.time() + seconds
    while time.time() < deadline:
        shots.append(j.shot("gif"))
        time.sleep(0.1)
    seen = set()
    for shot in shots:
        for colour in ("#E02020", "#2020E0"):
            if j.colour_pixels(shot, colour) > 200 * 150 * 0.8:
                seen.add(colour)
    return seen


def gif_menu(j, key):
    """A command of the picture's context menu (Shift+F10), by its underlined letter."""
    j.display.key("shift+F10")
    time.sleep(0.5 * SLOW)
    j.display.key(key)
    time.sleep(0.3 * SLOW)


def j_animated_gif_plays_and_copies_a_frame(j):
    """A GIF made by ImageMagick of a red and a blue frame, opened from the command line: both
    colours take turns on the screen at once; Pause in the context menu holds one of them, Play
    goes on, Stop shows the first (red) frame and stays there; Edit > Copy with frame 2 entered
    puts the blue frame on the clipboard."""
    need_tools(XCLIP)
    gif = os.path.join(j.files, "two colours.gif")
    subprocess.run([CONVERT, "-delay", "50", "-size", "200x150", "xc:#E02020", "xc:#2020E0", "-loop", "0", gif],
                   check=True)
    run = Orvix(j, [gif], label="gif")
    run.wait_ready()
    run.wait_hook(r"^viewer Preview .*two colours\.gif$")
    # Not blank while a web engine starts: the frames come within a few seconds (reading the
    # screenshots of a busy machine takes longer than that).
    deadline = time.time() + 20 * SLOW
    seen = set()
    while True:
        seen |= gif_colours(j, 0.5)
        if len(seen) == 2:
            break
        check(time.time() < deadline, "the animation showed only %s" % sorted(seen))
    gif_menu(j, "u")
    held = gif_colours(j, 2)
    check(len(held) == 1, "Pause holds one frame: %s" % sorted(held))
    gif_menu(j, "y")
    seen = set()
    deadline = time.time() + 10 * SLOW
    while True:
        seen |= gif_colours(j, 0.5)
        if len(seen) == 2:
            break
        check(time.time() < deadline, "after Play the animation showed only %s" % sorted(seen))
    gif_menu(j, "s")
    stopped = gif_colours(j, 2)
    check(stopped == {"#E02020"}, "Stop shows the first frame: %s" % sorted(stopped))
    # Copy (Ctrl+C) asks for the frame.
    j.display.key("ctrl+c")
    j.wait_screen_text("enter-frame", ["frame number"])
    j.display.key("ctrl+a")
    j.display.type("2")
    j.display.key("Return")
    copied = os.path.join(j.work, "copied.png")
    deadline = time.time() + 10 * SLOW
    while True:
        png = subprocess.run([XCLIP, "-o", "-selection", "clipboard", "-t", "image/png"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=j.display.name)).stdout
        if png.startswith(b"\x89PNG"):
            break
        check(time.time() < deadline, "Copy put no PNG on the clipboard")
        time.sleep(0.3)
    with open(copied, "wb") as f:
        f.write(png)
    mean = subprocess.run([CONVERT, copied, "-format", "%[fx:int(255*mean.r)],%[fx:int(255*mean.b)] %w %h", "info:"],
                          stdout=subprocess.PIPE, text=True).stdout.strip()
    check(mean == "32,224 200 150", "the copy is the blue frame at its size: %s" % mean)
    run.terminate()
    run.wait_exit()


JOURNEYS = {
    "wave_plays_with_its_format": j_wave_plays_with_its_format,
    "video_plays_in_the_window": j_video_plays_in_the_window,
    "animated_gif_plays_and_copies_a_frame": j_animated_gif_plays_and_copies_a_frame,
}
