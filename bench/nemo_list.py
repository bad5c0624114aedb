#!/usr/bin/python3
"""Times Nemo listing a folder, from its start until a screen reader could read the whole list.

    nemo_list.py shown|hidden FOLDER NOTE

Runs inside a session bus and an X display of its own (bench/nemo_list starts them), with HOME and
the settings already made: "shown" is the list view with our Description column, "hidden" the same
view without it. Each of BENCH_RUNS runs starts Nemo on FOLDER and ends when Nemo's list, read
through AT-SPI, has every file of the folder and, with the column shown, the rows on the screen
show NOTE in their Description cells. Prints "seconds S" per run and "count N" (the rows listed)."""
import os
import subprocess
import sys
import time

import pyatspi

# Each reading is a few calls that Nemo answers in its main loop; read much more often and those
# calls alone keep the loop busy, so that the extension's work, done when the loop is idle, waits.
POLL = 0.05


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.name == name:
                return app
        except Exception:
            continue
    return None


def list_table(node, depth=0):
    """The folder's list (the table with a Name column, not the side pane's), found without
    walking its rows."""
    try:
        if node.getRole() == pyatspi.ROLE_TREE_TABLE:
            return node if column_named(node.queryTable(), "Name") is not None else None
        if depth > 25:
            return None
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            found = list_table(child, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def column_named(table, name):
    for column in range(table.nColumns):
        try:
            header = table.getColumnHeader(column)
            if header is not None and header.name == name:
                return column
        except Exception:
            continue
    return None


def on_screen(view, cell):
    """Whether the cell lies within the list's visible part (AT-SPI says "showing" of every row)."""
    _, top, _, height = view.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    _, y, _, cell_height = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return cell_height > 0 and top <= y and y + cell_height <= top + height


def first_on_screen(view, table, column):
    for row in range(min(table.nRows, 60)):
        cell = table.getAccessibleAt(row, column)
        if cell is not None and on_screen(view, cell):
            return row
    return None


def listed(view, files, shown, note):
    """Whether the table lists every file and, with the column shown, the rows on the screen show
    their notes. Nemo asks for extension data only for the rows it shows (it may open the folder
    scrolled by a few rows), so those are the rows whose notes a user waits for: two of them, a
    little below the first one on the screen."""
    table = view.queryTable()
    if table.nRows < files:
        return False
    if not shown:
        return True
    column = column_named(table, "Description")
    if column is None:
        return False
    first = first_on_screen(view, table, column)
    if first is None:
        return False
    for row in (first + 2, first + 10):
        cell = table.getAccessibleAt(row, column)
        if cell is None:
            return False
        # The client keeps a cell's name from its first reading; the view says nothing when the
        # value changes.
        cell.clearCache()
        if cell.name != note:
            return False
    return True


def state_of(view, files):
    """What the list showed, for the message of a run that did not end."""
    if view is None:
        return "no list"
    table = view.queryTable()
    column = column_named(table, "Description")
    if column is None:
        return "%d of %d rows, no Description column" % (table.nRows, files)
    cells = [table.getAccessibleAt(row, column) for row in range(min(table.nRows, 20))]
    return "%d of %d rows; the first ones: %s" % (table.nRows, files, ", ".join(
        "%s%s" % (cell.name, "" if on_screen(view, cell) else " (off the screen)")
        for cell in cells if cell is not None))


def one_run(shown, folder, files, note):
    log = open(os.path.join(os.environ["HOME"], "nemo.log"), "ab")
    start = time.monotonic()
    nemo = subprocess.Popen(["nemo", "--no-desktop", folder], stdout=log, stderr=log)
    try:
        deadline = start + 60
        view = None
        while time.monotonic() < deadline:
            # Found again each time: the view that Nemo shows first may give way to another.
            try:
                app = application("nemo")
                view = list_table(app) if app is not None else None
                if view is not None and listed(view, files, shown, note):
                    return time.monotonic() - start, view.queryTable().nRows
            except Exception:
                pass
            time.sleep(POLL)
        raise SystemExit("Nemo did not list %d files%s within 60 s: %s" % (
            files, " with their notes" if shown else "", state_of(view, files)))
    finally:
        nemo.terminate()
        try:
            nemo.wait(10)
        except subprocess.TimeoutExpired:
            nemo.kill()
            nemo.wait()


def main():
    shown = sys.argv[1] == "shown"
    folder, note = sys.argv[2], sys.argv[3]
    files = len(os.listdir(folder))
    rows = 0
    for _ in range(int(os.environ.get("BENCH_RUNS", "1"))):
        seconds, rows = one_run(shown, folder, files, note)
        print("seconds %.6f" % seconds, flush=True)
    print("count %d" % rows)


main()
