#!/usr/bin/python3
"""Reads a file manager's windows as a screen reader does, through AT-SPI.

    read_column.py APPLICATION TEXT TIMEOUT_SECONDS [--properties-of NAME | --properties-by-bus PATH]
                   [--kill-service PID --service-file FILE --once-listed NAME --unanswered NOTE]

Waits until an accessible object of APPLICATION (its AT-SPI name, e.g. "nemo") is named TEXT. With
--properties-of, first waits for the item NAME in the list, selects it and opens its properties
(Alt+Return, as a user would), and looks for TEXT in the properties window only. With
--properties-by-bus, asks the file manager for the properties of PATH through the desktop's
org.freedesktop.FileManager1 interface instead (for views whose rows AT-SPI cannot select).
With --kill-service, first waits until the item --once-listed is listed while the service PID
(stopped by the caller, so that the file manager's question waits for its answer) has not given
the note --unanswered, then removes the service's FILE so that the bus cannot start it again,
kills the service, and goes on only when it has left the bus. Whatever it reads, no error window
may appear. Exits 0 when found, 1 when not within the time (printing the texts it saw), 2 when the
application or the item never appeared, 3 when the file manager showed an error or the note
before the kill."""
import argparse
import os
import signal
import sys
import time

import pyatspi


def walk(node, limit=6000):
    """node and everything below it, depth first, at most limit objects."""
    stack = [node]
    count = 0
    while stack and count < limit:
        current = stack.pop()
        count += 1
        yield current
        try:
            for index in range(current.childCount - 1, -1, -1):
                child = current.getChildAtIndex(index)
                if child is not None:
                    stack.append(child)
        except Exception:
            continue


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and name_of(app) == name:
            return app
    return None


def wait_for(predicate, deadline):
    while time.monotonic() < deadline:
        found = predicate()
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def open_properties(app_name, item, deadline):
    def cell():
        app = application(app_name)
        if app is None:
            return None
        for node in walk(app):
            try:
                if name_of(node) == item and node.getRole() == pyatspi.ROLE_TABLE_CELL:
                    return node
            except Exception:
                continue
        return None

    found = wait_for(cell, deadline)
    if found is None:
        return False
    # Select the row the way the keyboard would: focus it, then Alt+Return opens its properties.
    try:
        parent = found.parent
        selection = parent.querySelection()
        selection.clearSelection()
        selection.selectChild(found.getIndexInParent())
    except Exception:
        pass
    try:
        found.queryComponent().grabFocus()
    except Exception:
        pass
    time.sleep(0.5)
    alt = 64  # the X keycode of the left Alt key on Xvfb's default map
    ret = 36
    pyatspi.Registry.generateKeyboardEvent(alt, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(ret, None, pyatspi.KEY_PRESSRELEASE)
    pyatspi.Registry.generateKeyboardEvent(alt, None, pyatspi.KEY_RELEASE)
    return True


def show_properties_by_bus(path, deadline):
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    uri = Gio.File.new_for_path(path).get_uri()
    while time.monotonic() < deadline:
        try:
            bus.call_sync("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                          "org.freedesktop.FileManager1", "ShowItemProperties",
                          GLib.Variant("(ass)", ([uri], "")), None, Gio.DBusCallFlags.NO_AUTO_START, 5000, None)
            return True
        except GLib.Error:
            time.sleep(0.3)
    return False


def show_tab(window, name):
    """Makes the tab `name` of the window's notebook the one shown, as a click on it would; Nemo
    shows its tabs as a row of radio buttons."""
    for node in walk(window):
        try:
            if node.getRole() == pyatspi.ROLE_RADIO_BUTTON and name_of(node) == name:
                if not node.getState().contains(pyatspi.STATE_CHECKED):
                    node.queryAction().doAction(0)
                return
            if node.getRole() == pyatspi.ROLE_PAGE_TAB and name_of(node) == name:
                if node.getState().contains(pyatspi.STATE_SELECTED):
                    return
                try:
                    node.parent.querySelection().selectChild(node.getIndexInParent())
                except Exception:
                    pass
                if not node.getState().contains(pyatspi.STATE_SELECTED):
                    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")
                return
        except Exception:
            continue


def listed(app_name, item):
    """Whether the application lists an object named item."""
    app = application(app_name)
    return app is not None and any(name_of(node) == item for node in walk(app))


def error_windows(app_name):
    """The texts of the application's alert windows and of its dialogs other than properties:
    what a user would read as an error."""
    app = application(app_name)
    if app is None:
        return []
    found = []
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        try:
            role = window.getRole()
        except Exception:
            continue
        alerting = role == pyatspi.ROLE_ALERT or (role == pyatspi.ROLE_DIALOG and "Properties" not in name_of(window))
        if not alerting:
            alerting = any(node.getRole() == pyatspi.ROLE_ALERT for node in walk(window, 2000))
        if alerting:
            found.append(" | ".join(name_of(node) for node in walk(window, 200) if name_of(node)))
    return found


def service_owns_its_name():
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          GLib.Variant("(s)", ("org.blurbwise.Notes",)), None, Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def kill_service_once_listed(arguments, deadline):
    """Kills the stopped service while the file manager waits for its answer; False when the file
    manager did not list the item, or showed its note, before that."""
    if wait_for(lambda: True if listed(arguments.app, arguments.once_listed) else None, deadline) is None:
        print("the item %s was not listed while the service was stopped" % arguments.once_listed)
        return False
    if listed(arguments.app, arguments.unanswered):
        print("the note %r was shown although the service was stopped" % arguments.unanswered)
        return False
    os.remove(arguments.service_file)
    os.kill(arguments.kill_service, signal.SIGKILL)
    if wait_for(lambda: None if service_owns_its_name() else True, deadline) is None:
        print("the killed service still owns its name")
        return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("text")
    parser.add_argument("timeout", type=float)
    parser.add_argument("--properties-of")
    parser.add_argument("--properties-by-bus")
    parser.add_argument("--kill-service", type=int)
    parser.add_argument("--service-file")
    parser.add_argument("--once-listed")
    parser.add_argument("--unanswered")
    arguments = parser.parse_args()
    app_name, text = arguments.app, arguments.text
    deadline = time.monotonic() + arguments.timeout
    if arguments.kill_service is not None and not kill_service_once_listed(arguments, deadline):
        return 3
    properties_of = arguments.properties_of or arguments.properties_by_bus
    if arguments.properties_of is not None and not open_properties(app_name, properties_of, deadline):
        print("the item %s was not listed" % properties_of)
        return 2
    if arguments.properties_by_bus is not None and not show_properties_by_bus(properties_of, deadline):
        print("the file manager did not take the request for the properties of %s" % properties_of)
        return 2
    seen = []
    appeared = False
    while time.monotonic() < deadline:
        errors = error_windows(app_name)
        if errors:
            print("the file manager showed an error: " + " || ".join(errors))
            return 3
        app = application(app_name)
        if app is not None:
            appeared = True
            roots = [app]
            if properties_of is not None:
                roots = [w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                         if w is not None and "Properties" in name_of(w)]
                for root in roots:
                    show_tab(root, "Description")
            seen = [name_of(node) for root in roots for node in walk(root) if name_of(node)]
            if text in seen:
                print("found")
                return 0
        time.sleep(0.2)
    print("seen: " + " | ".join(seen[:200]))
    return 1 if appeared else 2


sys.exit(main())
