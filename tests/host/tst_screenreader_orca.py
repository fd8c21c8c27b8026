"""What Orca speaks of the demo viewer, from Orca's own debug log.

Started by tst_screenreader inside an AtSpiSession, with a folder of two
pictures: starts Orca (its speech going only to the log; no speech server
is started), then the viewer on the first picture, and presses Tab (to the
text layer), Page Down (the next picture, whose text arrives later), Right,
Ctrl+Right and Shift+Right. Writes, as one JSON object on standard output, what Orca
spoke after each key.
Usage: helper VIEWER PICTURE WORKDIR

Orca runs through its own modules rather than /usr/bin/orca, whose launcher
refuses to start, or with --replace ends, any other Orca of the same user
on the machine: a test must not depend on, or end, someone else's.
"""
import json
import os
import re
import subprocess
import sys
import time


def run_orca(prefs, log):
    # As /usr/bin/orca does, less the look for other Orcas, and with the
    # log written line by line, to be read while Orca runs.
    from orca import debug
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(log, "w", buffering=1)
    from orca import orca
    manager = orca.getSettingsManager()
    manager.activate(prefs, {})
    sys.path.insert(0, manager.getPrefsDir())
    sys.exit(orca.main())


if len(sys.argv) == 4 and sys.argv[1] == "--orca":
    run_orca(sys.argv[2], sys.argv[3])

viewer, picture, work = sys.argv[1], sys.argv[2], sys.argv[3]
log = os.path.join(work, "orca.log")
prefs = os.path.join(work, "orca-prefs")
os.makedirs(prefs, exist_ok=True)
# Speech goes to the log only: the speech server is never started (and
# would be this session's own if it were).
config = os.path.join(work, "config")
os.makedirs(os.path.join(config, "speech-dispatcher"), exist_ok=True)
with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
    f.write("DisableAutoSpawn\n")
env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=work, XDG_RUNTIME_DIR=work,
           SPEECHD_ADDRESS="unix_socket:" + os.path.join(work, "speechd.sock"))

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(\{.*\})?$")


def spoken():
    try:
        with open(log, errors="replace") as f:
            return [m.group(1) for m in map(SPOKEN.search, f) if m]
    except FileNotFoundError:
        return []


def logged(text):
    try:
        with open(log, errors="replace") as f:
            return text in f.read()
    except FileNotFoundError:
        return False


def wait(seconds, until):
    end = time.time() + seconds
    while time.time() < end:
        if until():
            return True
        time.sleep(0.05)
    return False


def after(mark, seconds, until):
    """What Orca spoke from mark on, once until(lines) holds and it has
    been quiet for a moment."""
    wait(seconds, lambda: until(spoken()[mark:]))
    count = len(spoken())
    while True:
        time.sleep(0.8)
        now = len(spoken())
        if now == count:
            return spoken()[mark:]
        count = now


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def chord(modifier, name, seconds, until):
    """Presses name with modifier held until Orca has spoken: Orca judges
    a caret move by the keys as it last saw them, and a modifier let go
    before the move's event reaches it (xdotool's chords last a few
    milliseconds; a hand holds longer) reads as a plain arrow."""
    mark = len(spoken())
    subprocess.run(["xdotool", "keydown", modifier], check=True)
    try:
        subprocess.run(["xdotool", "key", name], check=True)
        return after(mark, seconds, until)
    finally:
        subprocess.run(["xdotool", "keyup", modifier], check=True)


out = {}
orca = subprocess.Popen([sys.executable, __file__, "--orca", prefs, log], env=env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
process = None
try:
    out["orcaStarted"] = wait(60, lambda: logged("Startup complete"))
    if not out["orcaStarted"]:
        raise SystemExit(print(json.dumps(out)))
    process = subprocess.Popen([viewer, picture], stdout=subprocess.DEVNULL, env=dict(
        os.environ, XDG_CONFIG_HOME=os.path.join(work, "viewer-config")))
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid),
                             "--name", "lumaread"], capture_output=True, text=True).stdout.split()
    if window:
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]])

    import pyatspi  # noqa: E402 (only to know when the first text is there)

    def layer_text():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
            if app is None or app.name != "lumaread-viewer":
                continue
            found = pyatspi.findDescendant(app, lambda n: n.getRoleName() == "text"
                                           and n.name == "Text in the picture")
            return found.queryText().getText(0, -1) if found else ""
        return ""

    # The window has the focus (Orca has said so) and the first text is in.
    out["windowSpoken"] = wait(30, lambda: any("lumaread" in s for s in spoken()))
    out["firstText"] = wait(60, lambda: layer_text() != "")
    time.sleep(0.5)

    mark = len(spoken())
    key("Tab")
    out["tab"] = after(mark, 10, lambda lines: any("Text in the picture" in s for s in lines))

    # The next picture: its text arrives when its recognition ends.
    mark = len(spoken())
    key("Next")
    out["next"] = after(mark, 60, lambda lines: any(s.startswith("notification") for s in lines))

    mark = len(spoken())
    key("Right")
    out["right"] = after(mark, 10, lambda lines: lines)

    out["ctrlRight"] = chord("ctrl", "Right", 10, lambda lines: [s for s in lines if "control" not in s])
    out["shiftRight"] = chord("shift", "Right", 10, lambda lines: "selected" in lines)
finally:
    for p in (process, orca):
        if p is None:
            continue
        p.terminate()
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
print(json.dumps(out))
