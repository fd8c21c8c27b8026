"""What a screen reader sees of the demo viewer, through AT-SPI (pyatspi).

Started by tst_screenreader inside an AtSpiSession: starts the viewer on
the first picture of a folder, listens once the viewer is in the desktop
tree, goes on to the second picture (whose recognition it hears end), and
writes what it saw as one JSON object on standard output.
Usage: client VIEWER PICTURE

The client joins the accessibility bus once the viewer's window is up.
"""
import json
import subprocess
import sys
import time

viewer, picture = sys.argv[1], sys.argv[2]


def start_viewer():
    process = subprocess.Popen([viewer, picture], stdout=subprocess.DEVNULL)
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid),
                             "--name", "lumaread"], capture_output=True, text=True).stdout.split()
    return process, window


process, window = start_viewer()

import pyatspi  # noqa: E402 (connects to the accessibility bus)
from gi.repository import GLib  # noqa: E402

events = []
seen = {}


def on_event(event):
    try:
        role = event.source.getRoleName()
    except Exception:  # the source went
        role = ""
    data = event.any_data if isinstance(event.any_data, str) else None
    seen = {"type": event.type, "role": role, "detail1": event.detail1,
            "detail2": event.detail2, "text": data}
    if role == "notification":
        # What a screen reader speaks of it, and where it lies.
        try:
            seen["name"] = event.source.name
            seen["description"] = event.source.description
            seen["parent"] = [event.source.parent.getRoleName(), event.source.parent.name]
        except Exception:
            pass
    events.append(seen)


def listen():
    for kind in ("object:text-changed", "object:text-caret-moved",
                 "object:text-selection-changed", "object:state-changed:focused",
                 "object:state-changed:showing"):
        pyatspi.Registry.registerEventListener(on_event, kind)


def pump(seconds, until):
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if until():
            return True
        if time.time() > end:
            return False
        time.sleep(0.02)


def find(node, test, depth=0):
    if node is None or depth > 30:
        return None
    try:
        if test(node):
            return node
        for i in range(node.childCount):
            hit = find(node.getChildAtIndex(i), test, depth + 1)
            if hit is not None:
                return hit
    except Exception:
        pass
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "lumaread-viewer":
            return app
    return None


def layer_events(kind, since=0):
    return [e for e in events[since:] if e["type"].startswith(kind) and e["role"] == "text"]


def notices(since=0):
    return [{k: e.get(k) for k in ("name", "description", "parent")} for e in events[since:]
            if e["type"] == "object:state-changed:showing" and e["role"] == "notification" and e["detail1"] == 1]


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


out = {}
try:
    app = None
    layer = None

    def found():
        global app, layer  # noqa: F824
        app = application()
        layer = find(app, lambda n: n.getRoleName() == "text" and n.name == "Text in the picture")
        return layer is not None

    out["layerFound"] = pump(20, found)
    if not out["layerFound"]:
        desktop = pyatspi.Registry.getDesktop(0)
        out["applications"] = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
        raise SystemExit(print(json.dumps(out)))
    text = layer.queryText()
    frame = find(app, lambda n: n.getRoleName() == "frame")
    listen()
    if window:
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]])
    out["windows"] = window
    pump(30, lambda: text.getText(0, -1) != "")
    out["firstText"] = text.getText(0, -1)

    # The second picture: the first one's text goes at once, the second's
    # arrives, inserted, when its recognition ends.
    mark = len(events)
    key("Next")
    pump(30, lambda: any(e["text"] for e in layer_events("object:text-changed:insert", mark)))
    out["deletedOnNext"] = [e["text"] for e in layer_events("object:text-changed:delete", mark)]
    out["insertedAtRecognition"] = [e["text"] for e in layer_events("object:text-changed:insert", mark)]
    out["text"] = text.getText(0, -1)
    out["title"] = frame.name if frame else ""
    pump(3, lambda: notices(mark))
    out["noticesOnNext"] = notices(mark)

    # The layer takes the keyboard focus, as Tab gives it.
    layer.queryComponent().grabFocus()
    out["focused"] = pump(10, lambda: layer.getState().contains(pyatspi.STATE_FOCUSED))
    out["states"] = [pyatspi.stateToString(s) for s in layer.getState().getStates()]
    out["caretBefore"] = text.caretOffset

    mark = len(events)
    key("Right")
    pump(5, lambda: layer_events("object:text-caret-moved", mark))
    out["caretMoves"] = [e["detail1"] for e in layer_events("object:text-caret-moved", mark)]
    out["caretAfterRight"] = text.caretOffset
    pump(1, lambda: False)
    out["titleAfterRight"] = frame.name if frame else ""
    out["textAfterRight"] = text.getText(0, -1)

    mark = len(events)
    for _ in range(3):
        key("shift+Right")
    pump(5, lambda: len(layer_events("object:text-caret-moved", mark)) >= 3)
    out["selectionCount"] = text.getNSelections()
    start, end = text.getSelection(0) if text.getNSelections() else (0, 0)
    out["selection"] = [start, end]
    out["selectedText"] = text.getText(start, end)
    out["selectionEvents"] = len(layer_events("object:text-selection-changed", mark))

    first_line = out["text"].split("\n")[0]
    out["extents"] = [list(text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)) for i in (0, 1)]
    out["lineExtents"] = list(text.getRangeExtents(0, len(first_line), pyatspi.DESKTOP_COORDS))

    # Back to the first picture, from the focused layer: the text changes
    # again.
    mark = len(events)
    key("Prior")
    pump(30, lambda: any(e["text"] for e in layer_events("object:text-changed:insert", mark)))
    out["deletedOnPrior"] = [e["text"] for e in layer_events("object:text-changed:delete", mark)]
    out["insertedOnPrior"] = [e["text"] for e in layer_events("object:text-changed:insert", mark)]
    pump(5, lambda: notices(mark))
    out["noticesOnPrior"] = notices(mark)
finally:
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
print(json.dumps(out))
