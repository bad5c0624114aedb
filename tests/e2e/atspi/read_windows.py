#!/usr/bin/python3
"""Reads Blurbwise's windows through AT-SPI, as a screen reader does, and checks what a blind user
needs of each control: its role, its name, its states and its actions, and that changes are
announced. Run inside a private D-Bus session on an X server, with the program as the arguments:

    dbus-run-session -- /usr/bin/python3 read_windows.py blurbwise
    dbus-run-session -- /usr/bin/python3 read_windows.py --finder N blurbwise_scripted
    dbus-run-session -- /usr/bin/python3 read_windows.py --wayland WIDTHxHEIGHT blurbwise

The store must hold three descriptions. With --finder, only the finder is read, through a search of
everything on its one drive (which holds N files and folders) and one that finds nothing. Prints one line per failed check;
With --wayland, the program runs on a Wayland output of that size: its browser, options popup and
About window are read there. Exits 1 if any failed."""

import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

failures = []
events = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")


def on_event(event):
    try:
        events.append((event.type, event.source.getRole(), event.source.name, event.detail1, event.source))
    except Exception:  # the source may be gone already
        pass


def pump(seconds, until=lambda: False):
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        if still(until):
            return True
        time.sleep(0.02)
    return still(until)


# While a search rebuilds the list, an object read a moment ago may be gone when it is asked
# (atspi_error: No such object path): that is no answer yet, so the condition is asked again.
def still(until):
    try:
        return until()
    except GLib.GError:
        return False


def walk(accessible):
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


# Roles are compared as numbers: their names change between versions of AT-SPI (a push button
# reads "button" since 2.52).
def find(root, role, name=None):
    for a in walk(root):
        if a.getRole() == role and (name is None or a.name == name):
            return a
    return None


def actions(accessible):
    try:
        face = accessible.queryAction()
    except NotImplementedError:
        return []
    return [face.getName(i) for i in range(face.nActions)]


def do(accessible, action):
    face = accessible.queryAction()
    face.doAction(actions(accessible).index(action))


def states(accessible):
    return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}


def application():
    for _ in range(200):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "blurbwise":
                return app
        time.sleep(0.05)
    return None


def frame_named(app, name, seconds=10):
    found = []

    def look():
        # The splash comes and goes first: only a window that still answers counts.
        try:
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.name == name and child.getRole() == pyatspi.ROLE_FRAME:
                    found.append(child)
                    return True
        except GLib.GError:
            pass
        return False

    pump(seconds, look)
    return found[0] if found else None


def shown_popup(name):
    """The popup menu named so that the last action showed: popups are no children of the
    application in the tree, and a screen reader learns of them from their events."""
    hits = []

    def look():
        for kind, role, source_name, detail, source in events:
            if kind == "object:state-changed:showing" and role == pyatspi.ROLE_POPUP_MENU and source_name == name and detail:
                hits.append(source)
                return True
        return False

    pump(5, look)
    return hits[-1] if hits else None


def press_options(frame):
    events.clear()
    do(find(frame, pyatspi.ROLE_PUSH_BUTTON, "Options and Help"), "Press")
    return shown_popup("Options")


def open_finder(app, browser):
    menu = press_options(browser)
    entry = None
    if menu is not None:
        entry = next((menu.getChildAtIndex(i) for i in range(menu.childCount)
                      if menu.getChildAtIndex(i).name == "Find Files"), None)
    check("the options offer Find Files", entry is not None)
    if entry is None:
        return None
    do(entry, actions(entry)[0])
    finder = frame_named(app, "Find: All Files")
    check("the finder opens as a frame", finder is not None)
    return finder


def press_returns(entry):
    """Whether a menu entry's Press is answered within a few seconds, whatever the entry then does
    (a modal box stays open until it is closed)."""
    Atspi.set_timeout(5000, 15000)
    try:
        do(entry, actions(entry)[0])
        return True
    except GLib.GError:
        return False
    finally:
        Atspi.set_timeout(25000, 15000)  # D-Bus's own, for the calls that follow


def status_told(pattern):
    """The last status line a screen reader was told of that matches the pattern."""
    for kind, role, name, detail, source in reversed(events):
        if kind == "object:property-change:accessible-name" and role == pyatspi.ROLE_STATUS_BAR \
                and re.fullmatch(pattern, name or ""):
            return name
    return None


def read_finder_search(app, browser, files):
    """Find Now pressed as a screen reader presses it: the press returns at once, and the end of
    the search is told on the status line with what it found."""
    finder = open_finder(app, browser)
    if finder is None:
        return
    find_now = find(finder, pyatspi.ROLE_PUSH_BUTTON, "Find Now")
    check("the finder has Find Now", find_now is not None)
    if find_now is None:
        return
    # The third search ends as the second did: its end is told all the same.
    for named, found in (("", files), ("no such name", 0), ("no such name", 0)):
        find(finder, pyatspi.ROLE_TEXT, "Named:").queryEditableText().setTextContents(named)
        events.clear()
        do(find_now, "Press")
        told = pump(30, lambda: status_told(r"\d+ file\(s\) found") is not None)
        check(f"the end of a search for {named!r} is told on the status line", told, str([e[:4] for e in events]))
        check(f"the search for {named!r} found what is there", status_told(r".*") == f"{found} file(s) found",
              str(status_told(r".*")))
        check("the finder is not busy once it has ended", pump(5, lambda: "busy" not in states(finder)),
              str(states(finder)))


def read_import(app, browser):
    """The options' Import, its file chosen in the file dialog as a screen reader user would, two
    new descriptions in it: when it ends, the browser's new count is told."""
    menu = press_options(browser)
    entry = None
    if menu is not None:
        entry = next((menu.getChildAtIndex(i) for i in range(menu.childCount)
                      if menu.getChildAtIndex(i).name == "Import"), None)
    check("the options offer Import", entry is not None)
    if entry is None:
        return
    # Pressed as a screen reader presses it: the call returns at once, though the entry then waits
    # in its modal file dialog.
    check("the Press on Import returns while its dialog is open", press_returns(entry))
    dialog = []

    def shown():
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and child.name == "Import Descriptions" and child.getRole() == pyatspi.ROLE_DIALOG:
                dialog.append(child)
                return True
        return False

    check("Import opens its file dialog", pump(10, shown))
    if not dialog:
        return
    name = find(dialog[0], pyatspi.ROLE_TEXT, "File name:")
    open_button = find(dialog[0], pyatspi.ROLE_PUSH_BUTTON, "Open")
    check("the file dialog has its name box and Open", None not in (name, open_button),
          str([(a.getRole(), a.name) for a in walk(dialog[0]) if a.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PUSH_BUTTON)]))
    if None in (name, open_button):
        return
    name.queryEditableText().setTextContents(os.path.join(os.environ["HOME"], "import.csv"))
    events.clear()
    do(open_button, "Press")
    told = pump(20, lambda: any(e[0] == "object:property-change:accessible-name" and e[1] == pyatspi.ROLE_FRAME
                                and e[2] == "Blurbwise - (5)" for e in events))
    check("the end of an import is told with the new count", told, str([e[:4] for e in events]))


def read_wayland(app, browser, output):
    """Under a Wayland compositor: the options popup opens within the output, and About opens as a
    dialog of a fixed size."""
    width, height = (int(n) for n in output.split("x"))
    menu = press_options(browser)
    check("the options popup opens under Wayland", menu is not None, str([e[:4] for e in events]))
    if menu is None:
        return
    box = menu.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check("the options popup lies within the output", box.x >= 0 and box.y >= 0 and box.x + box.width <= width
          and box.y + box.height <= height, f"{box.x},{box.y} {box.width}x{box.height} on {output}")
    about = next((menu.getChildAtIndex(i) for i in range(menu.childCount) if menu.getChildAtIndex(i).name == "About"),
                 None)
    check("the options offer About", about is not None)
    if about is None:
        return
    check("the Press on About returns while its modal box is open", press_returns(about))
    dialog = []

    def shown():
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and child.getRole() == pyatspi.ROLE_DIALOG:
                dialog.append(child)
                return True
        return False

    check("About opens as a dialog", pump(10, shown))
    if dialog:
        check("About is of a fixed size", "resizable" not in states(dialog[0]), str(states(dialog[0])))
        ok = find(dialog[0], pyatspi.ROLE_PUSH_BUTTON, "OK")
        check("About has its OK button", ok is not None)
        if ok is not None:
            do(ok, "Press")


def main():
    wayland_output = None
    if len(sys.argv) > 2 and sys.argv[1] == "--wayland":
        wayland_output = sys.argv[2]
        del sys.argv[1:3]
    finder_files = None
    if len(sys.argv) > 2 and sys.argv[1] == "--finder":
        finder_files = int(sys.argv[2])
        del sys.argv[1:3]
    for kind in ("object:property-change:accessible-name", "object:state-changed:showing", "object:state-changed:busy",
                 "object:state-changed:focused", "object:property-change:accessible-description"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    program = subprocess.Popen(sys.argv[1:])
    try:
        app = application()
        if app is None:
            print("the program never appeared on the accessibility bus")
            return 1
        browser = frame_named(app, "Blurbwise")
        if browser is None:
            print("no frame named Blurbwise: the browser is not a frame")
            return 1
        if wayland_output is not None:
            read_wayland(app, browser, wayland_output)
            return report()
        if finder_files is not None:
            read_finder_search(app, browser, finder_files)
            return report()
        controls = [
            ("the search box", pyatspi.ROLE_TEXT, "Words to find:", {"focusable"}, []),
            ("the search button", pyatspi.ROLE_PUSH_BUTTON, "Show All", {"focusable"}, ["Press"]),
            ("the options picture", pyatspi.ROLE_PUSH_BUTTON, "Options and Help", {"focusable"}, ["Press"]),
            ("the list", pyatspi.ROLE_TREE, "Descriptions", {"focusable"}, []),
        ]
        for what, role, name, wanted, acts in controls:
            control = find(browser, role, name)
            check(what, control is not None, f"no {Atspi.role_get_name(role)} named {name!r}")
            if control is not None:
                check(what + " states", wanted <= states(control), str(states(control)))
                check(what + " actions", set(acts) <= set(actions(control)), str(actions(control)))
        # A new search resets the list's model, and with it the headers' accessible objects: a
        # reader reads them again from the tree, as a screen reader does after the change.
        def column_headers():
            return [a for a in walk(browser) if a.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER]

        def date_header_says():
            for _ in range(50):
                try:
                    found = column_headers()
                    return found[2].description if len(found) == 3 else "no third column header"
                except GLib.GError:  # a header went away while the tree was read: read it again
                    pump(0.1)
            return "the headers could not be read"

        headers = column_headers()
        check("the column headers", [h.name for h in headers] == ["File Name", "Description", "Date Created"],
              str([h.name for h in headers]))
        for n, h in enumerate(headers, 1):
            check(f"header {h.name} says how to sort by it", f"Ctrl+{n} sorts by this column." in h.description,
                  h.description)

        # A search's new count is announced: the window's name changes, and a screen reader says so.
        events.clear()
        do(find(browser, pyatspi.ROLE_PUSH_BUTTON, "Show All"), "Press")
        announced = pump(5, lambda: any(e[0] == "object:property-change:accessible-name" and e[1] == pyatspi.ROLE_FRAME
                                        and e[2] == "Blurbwise - (3)" for e in events))
        check("the count caption is announced", announced, str([e[:4] for e in events]))
        tree = find(browser, pyatspi.ROLE_TREE, "Descriptions")
        check("the rows are a table", tree.queryTable().nRows == 3, str(tree.queryTable().nRows))

        # Sorting from the keyboard, and the header's state after it.
        # Keys go where the X server sends them: a click on the first row gives the list the focus.
        cell = tree.queryTable().getAccessibleAt(0, 1).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(cell.x + cell.width // 2, cell.y + cell.height // 2, "b1c")
        pump(3, lambda: "focused" in states(tree))
        # Ctrl+3, as key codes of the X server's keyboard map (37 is Control_L, 12 the digit 3).
        pyatspi.Registry.generateKeyboardEvent(37, None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(12, None, pyatspi.KEY_PRESSRELEASE)
        pyatspi.Registry.generateKeyboardEvent(37, None, pyatspi.KEY_RELEASE)
        sorted_ascending = pump(5, lambda: date_header_says().startswith("Sorted ascending."))
        check("Ctrl+3 sorts by Date Created, and its header says so", sorted_ascending, date_header_says())

        # The header takes the focus from the keyboard: Shift+Tab from the rows reaches it (50 is
        # Shift_L, 23 Tab), on the column the list is sorted by; Left moves to the next one, Space
        # sorts by it, and its Press action does what a click does.
        def focused_header():
            for kind, role, name, detail, source in reversed(events):
                if kind == "object:state-changed:focused" and detail:
                    return name if role == pyatspi.ROLE_TABLE_COLUMN_HEADER else None
            return None

        def header_focus_is(name):
            return pump(5, lambda: focused_header() == name)

        def focused_source(name):
            for kind, role, source_name, detail, source in reversed(events):
                if kind == "object:state-changed:focused" and detail and source_name == name:
                    return source
            return None

        events.clear()
        pyatspi.Registry.generateKeyboardEvent(50, None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(23, None, pyatspi.KEY_PRESSRELEASE)
        pyatspi.Registry.generateKeyboardEvent(50, None, pyatspi.KEY_RELEASE)
        check("Shift+Tab from the rows focuses the sorted column's header", header_focus_is("Date Created"),
              str([e[:4] for e in events]))
        section = focused_source("Date Created")
        if section is not None:
            check("the focused header says its order", section.description.startswith("Sorted ascending."),
                  section.description)
            check("the focused header reads as focused", "focused" in states(section), str(states(section)))
            check("the header has a Press action", "Press" in actions(section), str(actions(section)))
        events.clear()
        pyatspi.Registry.generateKeyboardEvent(113, None, pyatspi.KEY_PRESSRELEASE)  # Left
        check("Left moves to the Description header", header_focus_is("Description"), str([e[:4] for e in events]))
        section = focused_source("Description")
        if section is not None:
            events.clear()
            pyatspi.Registry.generateKeyboardEvent(65, None, pyatspi.KEY_PRESSRELEASE)  # space
            told = pump(5, lambda: any(e[0] == "object:property-change:accessible-description"
                                       and e[2] == "Description" and e[4].description.startswith("Sorted ascending.")
                                       for e in events))
            check("Space sorts by the focused header, and its new order is told", told, section.description)
            do(section, "Press")
            check("the header's Press reverses the order",
                  pump(5, lambda: section.description.startswith("Sorted descending.")), section.description)

        # A new search is unsorted, and leaves no row selected for the options below.
        do(find(browser, pyatspi.ROLE_PUSH_BUTTON, "Show All"), "Press")
        def headers_say():
            for _ in range(50):
                try:
                    return [h.description for h in column_headers()]
                except GLib.GError:  # a header went away while the tree was read: read it again
                    pump(0.1)
            return ["the headers could not be read"]

        def unsorted(said):
            return len(said) == 3 and all(not says.startswith("Sorted") and f"Ctrl+{n} sorts by this column." in says
                                          for n, says in enumerate(said, 1))

        check("a new search turns sorting off", pump(5, lambda: unsorted(headers_say())), str(headers_say()))

        menu = press_options(browser)
        check("the options picture's Press opens a popup named Options", menu is not None, str([e[:4] for e in events]))
        if menu is not None:
            items = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
            names = [i.name for i in items if i.getRole() == pyatspi.ROLE_MENU_ITEM]
            for wanted in ("Find Files", "Import", "Export All", "Compact Database", "Readme", "About"):
                check("the options offer " + wanted, wanted in names, str(names))
            find_files = next((i for i in items if i.name == "Find Files"), None)
            if find_files is not None:
                do(find_files, actions(find_files)[0])
                finder = frame_named(app, "Find: All Files")
                check("the finder opens as a frame", finder is not None)
                if finder is not None:
                    drives = find(finder, pyatspi.ROLE_COMBO_BOX)
                    check("the drive list is named by its label", drives is not None and drives.name == "Look in:",
                          "none" if drives is None else drives.name)
                    status = find(finder, pyatspi.ROLE_STATUS_BAR)
                    check("the finder's status line is a status bar", status is not None and status.name != "",
                          "none" if status is None else repr(status.name))
                    check("the found files are a named tree", find(finder, pyatspi.ROLE_TREE, "Found files") is not None)
                    check("the finder is not busy while idle", "busy" not in states(finder), str(states(finder)))

        menu = press_options(browser)
        missing_entry = None
        if menu is not None:
            missing_entry = next((menu.getChildAtIndex(i) for i in range(menu.childCount)
                                  if menu.getChildAtIndex(i).name.startswith("Missing Files")), None)
        check("the options offer Missing Files", missing_entry is not None)
        if missing_entry is not None:
            do(missing_entry, actions(missing_entry)[0])
            missing = frame_named(app, "Missing Files")
            check("Missing Files opens as a frame", missing is not None)
            if missing is not None:
                for name in ("Missing files", "Files on drives that are not connected"):
                    check(f"the list {name!r} is named", find(missing, pyatspi.ROLE_TREE, name) is not None,
                          str([a.name for a in walk(missing) if a.getRole() == pyatspi.ROLE_TREE]))

        # An import's end is told: the count in the browser's caption, as after a search.
        read_import(app, browser)
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
    return report()


def report():
    for failure in failures:
        print(failure)
    if not failures:
        print("every window read as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
