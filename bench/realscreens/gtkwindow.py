#!/usr/bin/python3
"""A GTK 3 window of known text for the real-screenshot benchmark: a list
(a tree view of rows, one selected), a text view, or both side by side.
Writes the words it shows, in reading order (the header, rows left to right;
the list before the view beside it), to the --reference file.

    gtkwindow.py --scene list|text|both [--dark] [--pos X,Y] --title T --reference FILE
"""
import argparse
import os

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

ROWS = [
    ("Invoice 2291", "Northwind Traders", "Paid"),
    ("Invoice 2292", "Blue Harbour Fish", "Overdue"),
    ("Invoice 2293", "Greenfield Farms", "Sent"),
    ("Invoice 2294", "Atlas Removals", "Draft"),
    ("Invoice 2295", "Copper Kettle Cafe", "Paid"),
    ("Invoice 2296", "Riverside Garage", "Sent"),
]
HEADER = ("Number", "Customer", "State")
TEXT = [
    "Meeting notes from the planning group",
    "The new bridge opens to cyclists in June.",
    "Night buses will stop at the market square",
    "while the station car park is rebuilt.",
    "Questions go to the transport office.",
]


def list_view(words):
    store = Gtk.ListStore(str, str, str)
    for row in ROWS:
        store.append(row)
    view = Gtk.TreeView(model=store)
    words.extend(" ".join(HEADER).split())
    for i, title in enumerate(HEADER):
        column = Gtk.TreeViewColumn(title, Gtk.CellRendererText(), text=i)
        column.set_min_width(60)
        view.append_column(column)
    for row in ROWS:
        words.extend(" ".join(row).split())
    view.get_selection().select_path(Gtk.TreePath(2))
    return view


def text_view(words):
    view = Gtk.TextView()
    view.get_buffer().set_text("\n".join(TEXT))
    view.set_left_margin(8)
    view.set_top_margin(6)
    view.set_editable(False)
    view.set_cursor_visible(False)
    view.set_size_request(400, 150)
    words.extend(" ".join(TEXT).split())
    return view


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scene", default="list")
    parser.add_argument("--dark", action="store_true")
    parser.add_argument("--pos", default="0,0")
    parser.add_argument("--title", default="realscreens")
    parser.add_argument("--reference", required=True)
    args = parser.parse_args()
    settings = Gtk.Settings.get_default()
    settings.set_property("gtk-application-prefer-dark-theme", args.dark)
    words = []
    window = Gtk.Window(title=args.title)
    window.set_decorated(False)
    box = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=12)
    box.set_border_width(10)
    if args.scene in ("list", "both"):
        box.pack_start(list_view(words), False, False, 0)
    if args.scene in ("text", "both"):
        box.pack_start(text_view(words), True, True, 0)
    window.add(box)
    x, y = (int(v) for v in args.pos.split(","))
    window.move(x, y)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    with open(args.reference, "w", encoding="utf-8") as out:
        out.write(" ".join(words) + "\n")
    Gtk.main()


if __name__ == "__main__":
    os.environ.setdefault("GTK_THEME", "Adwaita")
    main()
