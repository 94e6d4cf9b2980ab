"""What repeating an action leaves behind: bytes on the C heap (mallinfo2, or mallinfo
before glibc 2.33, sees the C++ runtime's allocations) and blocks of Python's allocator.
Shared by the tests and by the scenarios they run in subprocesses (import
helpers.heap_probe)."""

import ctypes
import gc
import os
import sys
import sysconfig

_FIELDS = (
    "arena",
    "ordblks",
    "smblks",
    "hblks",
    "hblkhd",
    "usmblks",
    "fsmblks",
    "uordblks",
    "fordblks",
    "keepcost",
)


def _mallinfo(name, field_type):
    """glibc's `name` (mallinfo2, or the older mallinfo with int fields), or None."""
    function = getattr(ctypes.CDLL(None), name, None) if os.name == "posix" else None
    if function is not None:
        function.restype = type(
            "MallInfo",
            (ctypes.Structure,),
            {"_fields_": [(field, field_type) for field in _FIELDS]},
        )
    return function


# mallinfo's int fields wrap past 2 GiB, far beyond what these tests allocate.
_heap_info = _mallinfo("mallinfo2", ctypes.c_size_t) or _mallinfo("mallinfo", ctypes.c_int)


def _heap_bytes():
    info = _heap_info()
    return info.uordblks + info.hblkhd


# The interpreter's type attribute cache keeps a reference to the name of each lookup it
# caches, in a slot picked by the name's address. A name made afresh for every lookup, as
# CPython 3.13 does when it prints a traceback, can stay alive in any of thousands of slots:
# a bounded cost of the interpreter's, not something an action leaves behind.
_clear_type_cache = getattr(sys, "_clear_internal_caches", None) or sys._clear_type_cache


def _settle():
    gc.collect()
    _clear_type_cache()


def references(*objects):
    """The reference count of each object, once the collector has run: objects of earlier
    actions (a kept traceback's frames, say) may still hold some, and a free-threaded
    interpreter counts an instance's reference to its type in the thread that made it, adding
    it to the type's count only when the collector runs."""
    _settle()
    return [sys.getrefcount(obj) for obj in objects]


# A free-threaded interpreter counts references to a type lazily (deferred reference counting):
# the count may come out one or two off with no reference gained or lost.
_TYPE_SLACK = 2 if sysconfig.get_config_var("Py_GIL_DISABLED") else 0


def unchanged(before, after, types=0):
    """Whether the counts `after` equal those `before`, the first `types` of them those of
    types, within a free-threaded interpreter's slack; a leak of one reference a call would
    be thousands off."""
    slack = [_TYPE_SLACK] * types + [0] * (len(before) - types)
    return len(before) == len(after) and all(
        abs(a - b) <= s for a, b, s in zip(after, before, slack)
    )


def leftovers(action, repeat, warm_up=1000):
    """(C heap bytes, Python blocks) gained over `repeat` calls of action, after `warm_up`
    calls that let caches and free lists settle first."""
    for _ in range(warm_up):
        action()
    _settle()
    heap, blocks = _heap_bytes(), sys.getallocatedblocks()
    for _ in range(repeat):
        action()
    _settle()
    return _heap_bytes() - heap, sys.getallocatedblocks() - blocks
