#!/usr/bin/python3
"""Takes the real-screenshot benchmark's pictures: windows of real programs
showing known text, photographed on an Xvfb server of its own (xterm, a Qt
widget program, GTK 3 windows, whole desktops of overlapping windows), and
pages drawn by headless Chromium. For every picture it writes NAME.png and
NAME.txt (the words shown, in the order a person reads them) into OUTDIR,
and one line "NAME GROUP" per picture into OUTDIR/manifest.txt.

    capture.py OUTDIR --qtwindow PATH [--only PREFIX]

Windows are placed with -geometry (no window manager). A desktop's back
windows are covered only where they show no text, so every word of the
reference is visible.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = (1280, 800)

LOG_LINES = [
    "Release notes for version 4.2.1 of the storage service",
    "The storage service now rotates its logs every night at two.",
    "Uploads larger than four gigabytes are split into parts.",
    "A failed mirror is retried after thirty seconds, then hourly.",
    "Old snapshots are removed once the quota reaches ninety percent.",
    "The command line tool gained a dry run flag for deletions.",
    "Checksums are verified again after every restore from tape.",
    "Thanks to everyone who reported problems on the mailing list.",
]
SHELL_LINES = [
    "user@harbour:~/projects$ git status",
    "On branch main",
    "Your branch is up to date with origin/main.",
    "Changes not staged for commit:",
    "modified: src/tide_tables.c",
    "modified: docs/chart_legend.md",
    "user@harbour:~/projects$ make check",
    "All 42 tests passed in 3.7 seconds",
]
NEWS = [
    ("Council approves harbour plan",
     "The town council voted on Tuesday to rebuild the old harbour wall before "
     "the winter storms. Work starts in October and should take eleven weeks. "
     "Fishing boats will moor at the north pier while the crane is in place, "
     "and the ferry keeps its usual timetable."),
    ("Library opens on Sundays",
     "From next month the central library opens on Sunday afternoons. The "
     "reading room, the children's corner and the local history archive will "
     "all be staffed by volunteers, who are still welcome to join. Visitors "
     "can borrow up to twelve books at a time."),
    ("Rail line closed for repairs",
     "Trains between the coast and the city will not run for two weekends in "
     "November while engineers replace a bridge over the river. Buses will "
     "replace the trains and leave every twenty minutes from the station "
     "forecourt. Tickets remain valid on the buses."),
]
ARTICLE = [
    "Why lighthouses still matter",
    "Satellite navigation has made most ships independent of the coast, yet "
    "the lighthouses along our shores are still lit every night. A receiver can "
    "fail, a battery can run flat, and a skipper who sees a familiar light "
    "knows at once where the rocks are.",
    "The keepers left decades ago. Today the lamps are watched from a control "
    "room on the mainland, and a technician visits each tower twice a year to "
    "clean the lenses and test the backup generator.",
    "Many towers now welcome visitors in the summer. Climbing the narrow "
    "stairs is tiring, but the view from the gallery over the bay is worth "
    "every step.",
]
FORUM = [
    ("marta_k", "2 hours ago",
     "Has anyone tried the new firmware on the garden weather station? Mine "
     "reports the wind speed twice as high since the update."),
    ("oldsailor", "1 hour ago",
     "Same here. Rolling back to the previous version fixed it for me. The "
     "download page still has the older file."),
    ("admin", "45 minutes ago",
     "Thanks for the reports. A corrected release will be published tomorrow "
     "morning; until then please keep the old firmware."),
]
DOCS = [
    "Configuring the backup agent",
    "The agent reads its settings from a single file in the home folder. "
    "Each line holds one option and its value, separated by an equals sign.",
    "Options",
    "interval sets how many minutes pass between two backups.",
    "target names the server that receives the copies.",
    "retention says how many old copies are kept before the oldest is removed.",
    "After changing the file, restart the agent so that it reads the new values.",
]


def words_of(lines):
    out = []
    for line in lines:
        out.extend(line.split())
    return out


class Session:
    def __init__(self, outdir, qtwindow):
        self.outdir = outdir
        self.qtwindow = qtwindow
        self.work = tempfile.mkdtemp(prefix="realscreens-")
        self.manifest = []
        self.children = []
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-dpi", "96"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["NO_AT_BRIDGE"] = "1"

    def close(self):
        self.clear()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def run(self, args, **kw):
        return subprocess.run(args, env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, check=False, **kw)

    def start(self, args, env=None):
        child = subprocess.Popen(args, env=env or self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.children.append(child)
        return child

    def clear(self):
        for child in self.children:
            child.terminate()
        for child in self.children:
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        self.children = []

    def window_id(self, title, timeout=15.0):
        end = time.time() + timeout
        while time.time() < end:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                   env=self.env, capture_output=True, text=True, check=False)
            ids = found.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise RuntimeError("window %s did not appear" % title)

    def background(self, kind):
        path = os.path.join(self.work, "background-%s.png" % kind)
        size = "%dx%d" % SCREEN
        if kind == "gradient":
            background = ["-size", size, "gradient:#20406a-#9ab8d8"]
        elif kind == "photo":
            background = ["-size", size, "-seed", "7", "plasma:#5a7a3a-#c8b89a", "-blur", "0x3"]
        elif kind == "dark":
            background = ["-size", size, "xc:#1d1f21"]
        else:
            background = ["-size", size, "xc:#3b6ea5"]
        self.run(["convert"] + background + [path])
        self.run(["display", "-window", "root", path])

    # ---- windows -------------------------------------------------------

    def xterm(self, title, lines, font, reverse=False, colours=None, geometry="80x24+0+0"):
        text = os.path.join(self.work, title + ".txt")
        with open(text, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        args = ["xterm", "-T", title, "-geometry", geometry]
        args += ["-fn", "fixed"] if font == "fixed" else ["-fa", font[0], "-fs", str(font[1])]
        if reverse:
            args.append("-rv")
        if colours:
            args += ["-bg", colours[0], "-fg", colours[1]]
        # The cursor is hidden, so that only the text shows.
        args += ["-e", "sh", "-c", "printf '\\033[?25l'; cat \"$0\"; exec sleep 600", text]
        self.start(args)
        return self.window_id(title), words_of(lines)

    def qt(self, title, scene, dark=False, pt=0, pos="0,0"):
        ref = os.path.join(self.work, title + ".ref")
        args = [self.qtwindow, "--scene", scene, "--title", title, "--reference", ref, "--pos", pos]
        if dark:
            args.append("--dark")
        if pt:
            args += ["--pt", str(pt)]
        env = dict(self.env)
        env["QT_FONT_DPI"] = "96"
        self.start(args, env)
        wid = self.window_id(title)
        return wid, self.reference(ref)

    def gtk(self, title, scene, dark=False, pos="0,0"):
        ref = os.path.join(self.work, title + ".ref")
        env = dict(self.env)
        env["GTK_THEME"] = "Adwaita:dark" if dark else "Adwaita"
        self.start(["/usr/bin/python3", os.path.join(HERE, "gtkwindow.py"), "--scene", scene,
                    "--title", title, "--reference", ref, "--pos", pos], env)
        wid = self.window_id(title)
        return wid, self.reference(ref)

    def reference(self, path, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(path) and os.path.getsize(path) > 0:
                with open(path, encoding="utf-8") as f:
                    return f.read().split()
            time.sleep(0.05)
        raise RuntimeError("no reference in %s" % path)

    # ---- pictures ------------------------------------------------------

    def save(self, name, group, words, window=None):
        # Let the programs finish painting.
        time.sleep(0.8)
        png = os.path.join(self.outdir, name + ".png")
        self.run(["import", "-window", window or "root", png])
        self.finish(name, group, words)
        self.clear()

    def finish(self, name, group, words):
        with open(os.path.join(self.outdir, name + ".txt"), "w", encoding="utf-8") as out:
            out.write(" ".join(words) + "\n")
        self.manifest.append((name, group))

    def chromium(self, name, html, size=(1280, 800)):
        page = os.path.join(self.work, name + ".html")
        with open(page, "w", encoding="utf-8") as out:
            out.write(html)
        profile = tempfile.mkdtemp(prefix="chromium-", dir=self.work)
        png = os.path.join(self.outdir, name + ".png")
        args = ["chromium", "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--hide-scrollbars", "--user-data-dir=" + profile, "--screenshot=" + png,
                "--window-size=%d,%d" % size, "file://" + page]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False, timeout=120)


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def page(body, style):
    return ("<!doctype html><html><head><meta charset='utf-8'><style>"
            "body{margin:24px 32px;font-family:'DejaVu Sans',sans-serif;}" + style +
            "</style></head><body>" + body + "</body></html>")


def web_pages(s):
    # An article at 15 px.
    body = "<h1>%s</h1>" % esc(ARTICLE[0]) + "".join("<p>%s</p>" % esc(p) for p in ARTICLE[1:])
    s.chromium("web_article", page("<div style='max-width:760px'>%s</div>" % body,
                                   "body{font-size:15px;line-height:1.5;color:#222;background:#fff}"))
    s.finish("web_article", "web", words_of(ARTICLE))
    # Three columns of news at 11 px, gutters of 32 px.
    cols = "".join("<div><h3>%s</h3><p>%s</p></div>" % (esc(t), esc(b)) for t, b in NEWS)
    s.chromium("web_news_3col_11px", page(
        "<div class='g'>%s</div>" % cols,
        "body{font-size:11px;color:#111;background:#fff}"
        ".g{display:grid;grid-template-columns:repeat(3,300px);column-gap:32px}"
        "h3{font-size:13px;margin:0 0 6px 0}"))
    s.finish("web_news_3col_11px", "web", words_of([w for t, b in NEWS for w in (t, b)]))
    # A forum thread: names and times above each post.
    posts = "".join("<div class='p'><b>%s</b> <span>%s</span><p>%s</p></div>" % (esc(u), esc(t), esc(b))
                    for u, t, b in FORUM)
    s.chromium("web_forum", page("<h2>Weather station firmware</h2>" + posts,
                                 "body{font-size:13px;background:#f4f4f0;color:#222}"
                                 ".p{background:#fff;border:1px solid #ccc;padding:8px 12px;"
                                 "margin:10px 0;max-width:700px}span{color:#666}"))
    s.finish("web_forum", "web", ["Weather", "station", "firmware"]
             + words_of([w for u, t, b in FORUM for w in (u, t, b)]))
    # Documentation with a sidebar.
    side = ["Contents", "Installing", "Configuring", "Scheduling", "Restoring"]
    main = "<h2>%s</h2><p>%s</p><h3>%s</h3><ul>%s</ul><p>%s</p>" % (
        esc(DOCS[0]), esc(DOCS[1]), esc(DOCS[2]),
        "".join("<li>%s</li>" % esc(d) for d in DOCS[3:6]), esc(DOCS[6]))
    s.chromium("web_docs_sidebar", page(
        "<div style='display:flex'><div class='side'>%s</div><div class='main'>%s</div></div>"
        % ("".join("<div>%s</div>" % x for x in side), main),
        "body{margin:0;font-size:14px}.side{width:200px;background:#2b2f3a;color:#dde;"
        "padding:20px;min-height:760px}.side div{margin:6px 0}.main{padding:20px 40px;max-width:720px}"))
    s.finish("web_docs_sidebar", "web", side + words_of(DOCS))
    # The article in dark mode, 13 px.
    s.chromium("web_article_dark", page("<div style='max-width:700px'>%s</div>" % body,
                                        "body{font-size:13px;line-height:1.45;color:#d8d8d8;"
                                        "background:#181a1b}h1{color:#fff}"))
    s.finish("web_article_dark", "web", words_of(ARTICLE))


def xterm_pictures(s):
    mono = ("DejaVu Sans Mono", 10)
    wid, words = s.xterm("xterm_truetype_light", LOG_LINES, mono)
    s.save("xterm_truetype_light", "xterm", words, wid)
    wid, words = s.xterm("xterm_truetype_reverse", SHELL_LINES, mono, reverse=True)
    s.save("xterm_truetype_reverse", "xterm", words, wid)
    wid, words = s.xterm("xterm_fixed_light", LOG_LINES, "fixed")
    s.save("xterm_fixed_light", "xterm", words, wid)
    wid, words = s.xterm("xterm_fixed_reverse", SHELL_LINES, "fixed", reverse=True)
    s.save("xterm_fixed_reverse", "xterm", words, wid)
    wid, words = s.xterm("xterm_small_8pt", LOG_LINES, ("Liberation Mono", 8))
    s.save("xterm_small_8pt", "xterm", words, wid)
    wid, words = s.xterm("xterm_dark_colours", SHELL_LINES, ("DejaVu Sans Mono", 11),
                         colours=("#1e1e2e", "#cdd6f4"))
    s.save("xterm_dark_colours", "xterm", words, wid)


def qt_pictures(s):
    for name, scene, dark, pt in [
        ("qt_form_light", "form", False, 0), ("qt_form_dark", "form", True, 0),
        ("qt_form_7pt", "form", False, 7), ("qt_table_light", "table", False, 0),
        ("qt_table_dark", "table", True, 0), ("qt_table_7pt", "table", False, 7),
        ("qt_tree_light", "tree", False, 0), ("qt_mail_light", "mail", False, 0),
        ("qt_mail_dark", "mail", True, 0),
    ]:
        wid, words = s.qt(name, scene, dark, pt)
        s.save(name, "qt", words, wid)


def gtk_pictures(s):
    for name, scene, dark in [("gtk_list", "list", False), ("gtk_text", "text", False),
                              ("gtk_list_text", "both", False), ("gtk_list_dark", "list", True)]:
        wid, words = s.gtk(name, scene, dark)
        s.save(name, "gtk", words, wid)


def desktops(s):
    # A terminal, a GTK list to its right over the terminal's empty right
    # half, a Qt form overlapping the terminal's empty bottom by 18 px.
    for name, background in [("desktop_flat", "flat"), ("desktop_gradient", "gradient"),
                             ("desktop_photo", "photo")]:
        s.background(background)
        _, term = s.xterm(name + "_term", LOG_LINES[:6], ("DejaVu Sans Mono", 10),
                          geometry="80x14+24+20")
        _, gtk = s.gtk(name + "_gtk", "list", pos="620,60")
        _, qt = s.qt(name + "_qt", "form", pos="300,%d" % (20 + 14 * 17 + 4 - 18))
        s.save(name, "desktop", term + gtk + qt)
    # A dark desktop: a reverse-video terminal and a dark Qt table beside a
    # light text view.
    s.background("dark")
    _, term = s.xterm("desktop_dark_term", SHELL_LINES, ("DejaVu Sans Mono", 10), reverse=True,
                      geometry="64x12+30+30")
    _, qt = s.qt("desktop_dark_qt", "table", dark=True, pos="40,260")
    _, gtk = s.gtk("desktop_dark_gtk", "text", pos="520,120")
    s.save("desktop_dark", "desktop", term + gtk + qt)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--qtwindow", required=True)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    s = Session(args.outdir, args.qtwindow)
    try:
        for group in (xterm_pictures, qt_pictures, gtk_pictures, web_pages, desktops):
            if args.only and not group.__name__.startswith(args.only):
                continue
            group(s)
    finally:
        s.close()
    with open(os.path.join(args.outdir, "manifest.txt"), "w", encoding="utf-8") as out:
        for name, group in s.manifest:
            out.write("%s %s\n" % (name, group))
    return 0


if __name__ == "__main__":
    sys.exit(main())
