#!/usr/bin/python3
"""The extensions' bookkeeping of the file manager's requests (InfoUpdates in common.py), given
handles as the file managers give them: addresses, equal when reused.

    info_updates.py COMMON_PY

Exits 0 when every case holds, 1 naming the cases that did not."""
import sys

# common.py is the head of every extension; the program writes this line above it.
namespace = {"PROGRAM_BYTES": b"/nonexistent/blurbwise"}
exec(compile(open(sys.argv[1], "rb").read(), sys.argv[1], "exec"), namespace)
InfoUpdates = namespace["InfoUpdates"]
ADDRESS, OTHER = 0x563B77AB86F0, 0x563B77B85260


def answered_then_cancelled_then_reused():
    updates = InfoUpdates()
    first = updates.start(ADDRESS)
    completed = updates.finish(ADDRESS, first)
    updates.cancel(ADDRESS)  # late: the file manager had not yet seen the completion
    second = updates.start(ADDRESS)
    return [completed, updates.finish(ADDRESS, second)] == [True, True]


def cancelled_before_the_answer():
    updates = InfoUpdates()
    request = updates.start(ADDRESS)
    updates.cancel(ADDRESS)
    return updates.finish(ADDRESS, request) is False


def the_old_answer_of_a_reused_address():
    updates = InfoUpdates()
    old = updates.start(ADDRESS)
    updates.cancel(ADDRESS)
    new = updates.start(ADDRESS)
    return [updates.finish(ADDRESS, old), updates.finish(ADDRESS, new)] == [False, True]


def two_handles_apart():
    updates = InfoUpdates()
    one, other = updates.start(ADDRESS), updates.start(OTHER)
    updates.cancel(OTHER)
    return [updates.finish(ADDRESS, one), updates.finish(OTHER, other), updates.waiting] == [True, False, {}]


cases = [answered_then_cancelled_then_reused, cancelled_before_the_answer, the_old_answer_of_a_reused_address,
         two_handles_apart]
failed = [case.__name__ for case in cases if not case()]
for name in failed:
    print("FAIL: " + name)
sys.exit(1 if failed else 0)
