"""The C functions behind Plinx, reached through the interpreter's own structures, for the
calls that Python's call paths never make: with a receiver that is not a Plinx. Layouts are
measured on the running interpreter, whose object header may be two words or, in a
free-threaded build, four."""

import ctypes

POINTER = ctypes.sizeof(ctypes.c_void_p)
HEADER = object.__basicsize__
# PyTypeObject: the header, ob_size, then 8 fields before tp_repr.
TP_REPR_OFFSET = HEADER + POINTER + 8 * POINTER
# PyMethodDescrObject: the header, d_type, d_name and d_qualname, then d_method.
DESCRIPTOR_METHOD_OFFSET = HEADER + 3 * POINTER
# Python's C API constants for a method's calling convention.
METH_KEYWORDS = 0x0002
METH_FASTCALL = 0x0080


class MethodDef(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("function", ctypes.c_void_p),
        ("flags", ctypes.c_int),
        ("doc", ctypes.c_char_p),
    ]


REPR_FUNCTION = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object)
# A METH_FASTCALL | METH_KEYWORDS function: receiver, argument vector, positional count,
# keyword names.
PULL_FUNCTION = ctypes.PYFUNCTYPE(
    ctypes.py_object, ctypes.py_object, ctypes.c_void_p, ctypes.c_ssize_t, ctypes.c_void_p
)


def read_pointer(address):
    return ctypes.c_void_p.from_address(address).value


def repr_slot(cls):
    return REPR_FUNCTION(read_pointer(id(cls) + TP_REPR_OFFSET))


def method_def(cls, name):
    """The PyMethodDef behind the method `name` of the class `cls`."""
    return MethodDef.from_address(read_pointer(id(cls.__dict__[name]) + DESCRIPTOR_METHOD_OFFSET))


def call_pull(cls, receiver, *args):
    """Calls the C function of cls.pull with `receiver` and the positional `args`."""
    vector = (ctypes.py_object * max(len(args), 1))(*args)
    function = PULL_FUNCTION(method_def(cls, "pull").function)
    return function(receiver, ctypes.cast(vector, ctypes.c_void_p), len(args), None)
