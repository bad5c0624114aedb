# What every file manager's extension of Blurbwise shares: the questions to its service.
import os
import subprocess

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PROGRAM = os.fsdecode(PROGRAM_BYTES)  # noqa: F821 (written above by the program)
BUS_NAME = "org.blurbwise.Notes"
OBJECT_PATH = "/org/blurbwise/Notes"
INTERFACE = "org.blurbwise.Notes1"
ATTRIBUTE = "blurbwise_description"
# Paths asked in one call: a folder of many files is answered in a few calls, each well within
# the call's time.
BATCH = 5000
TIMEOUT_MS = 5000


class NoteLookup:
    """Collects the paths that the file manager asks about while it lists a folder and asks the
    service for all of them in one call, when the file manager is idle again. Never blocks: every
    answer comes through a callback, and when the service is absent or fails, the answer is an
    empty note and nothing is said."""

    def __init__(self):
        self.pending = []
        self.scheduled = False
        self.bus = None

    def ask(self, path, callback):
        self.pending.append((path, callback))
        if not self.scheduled:
            self.scheduled = True
            GLib.idle_add(self._flush)

    def _flush(self):
        self.scheduled = False
        batch, self.pending = self.pending, []
        for start in range(0, len(batch), BATCH):
            self._send(batch[start:start + BATCH])
        return False

    def _send(self, batch):
        if self.bus is not None:
            self._call(batch)
            return

        def connected(_source, result):
            try:
                self.bus = Gio.bus_get_finish(result)
            except GLib.Error:
                _answer(batch, None)
                return
            self._call(batch)

        Gio.bus_get(Gio.BusType.SESSION, None, connected)

    def _call(self, batch):
        # The paths as the file system has them, each ended by a NUL byte: one block of bytes
        # crosses the bus far faster than as many strings, and a name that is not UTF-8 is asked
        # all the same.
        paths = b"".join(os.fsencode(path) + b"\0" for path, _callback in batch)

        def answered(bus, result):
            try:
                packed = bus.call_finish(result).get_child_value(0).get_data_as_bytes().get_data()
                notes = [note.decode("utf-8", "replace") for note in packed.split(b"\0")[:-1]]
            except GLib.Error:
                notes = None
            _answer(batch, notes)

        # Made from the bytes at once: GLib.Variant("(ay)", ...) makes one value a byte.
        block = GLib.Variant.new_from_bytes(GLib.VariantType("ay"), GLib.Bytes.new(paths), True)
        argument = GLib.Variant.new_tuple(block)
        self.bus.call(BUS_NAME, OBJECT_PATH, INTERFACE, "LookupPacked", argument, GLib.VariantType("(ay)"),
                      Gio.DBusCallFlags.NONE, TIMEOUT_MS, None, answered)


def _answer(batch, notes):
    for index, (_path, callback) in enumerate(batch):
        note = notes[index] if notes is not None and index < len(notes) else ""
        try:
            callback(note)
        except Exception:  # a file that went meanwhile must not stop the others
            pass


LOOKUP = NoteLookup()


class InfoUpdates:
    """The file manager's requests for a file's note that are still waiting for their answer, by
    their handle. A handle is the address of the file manager's own record, which it reuses once
    the request is over; a cancel that comes after the answer must therefore be forgotten, or a
    later request at the same address would never be completed and its folder would stay
    "loading"."""

    def __init__(self):
        self.waiting = {}

    def start(self, handle):
        request = object()
        self.waiting[handle] = request
        return request

    def finish(self, handle, request):
        """Whether the answer to this request is still wanted (not cancelled, not replaced)."""
        if self.waiting.get(handle) is not request:
            return False
        del self.waiting[handle]
        return True

    def cancel(self, handle):
        self.waiting.pop(handle, None)


def local_path(file_info):
    """The path of a local file, or None for a remote one."""
    if file_info.get_uri_scheme() != "file":
        return None
    location = file_info.get_location()
    return location.get_path() if location is not None else None


def describe(path):
    """Opens the describe mode for the path, as the "Description" entry does."""
    if os.access(PROGRAM, os.X_OK):
        subprocess.Popen([PROGRAM, path], start_new_session=True, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
