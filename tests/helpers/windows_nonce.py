"""Fixed nonces on Windows, where no library can be preloaded: the module's import of
bcrypt's BCryptGenRandom is pointed, in its own import table, at a function that hands out
the bytes given in hexadecimal by PLINX_TEST_NONCE, repeated, instead of randomness. Nothing
else of the process changes. The tests' scenarios run as

    python -c "import helpers.windows_nonce as n; n.run_scenario()" NAME ARGUMENT...

which fixes the module's nonce and runs scenarios.NAME as python -m would."""

import ctypes
import os
import runpy
import sys
from ctypes import wintypes

# NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG)
_GEN_RANDOM = ctypes.WINFUNCTYPE(
    ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
)
_kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
_kernel32.VirtualProtect.argtypes = [
    ctypes.c_void_p,
    ctypes.c_size_t,
    wintypes.DWORD,
    ctypes.POINTER(wintypes.DWORD),
]
_PAGE_READWRITE = 0x04


def _u32(address):
    return ctypes.c_uint32.from_address(address).value


def _import_slot(base, dll, function):
    """The address of the import table's entry for `function` of `dll` in the image at
    `base`, read from its PE headers."""
    headers = base + _u32(base + 0x3C)
    # PE32+: 4 bytes of signature, 20 of file header, then the optional header, whose data
    # directories begin at 112; the imports' is the second.
    imports = base + _u32(headers + 24 + 112 + 8)
    while _u32(imports + 12):  # each descriptor: 20 bytes, its name's address at 12
        name = ctypes.string_at(base + _u32(imports + 12)).decode("ascii")
        if name.lower() == dll:
            names, slots = base + _u32(imports), base + _u32(imports + 16)
            for index in range(4096):
                entry = ctypes.c_uint64.from_address(names + 8 * index).value
                if entry == 0:
                    break
                if entry >> 63 == 0 and ctypes.string_at(base + entry + 2) == function:
                    return slots + 8 * index
        imports += 20
    raise LookupError(f"{dll}!{function.decode()} is not imported")


def _fixed_bytes(_algorithm, buffer, length, _flags):
    pattern = bytes.fromhex(os.environ["PLINX_TEST_NONCE"])
    ctypes.memmove(buffer, (pattern * (length // len(pattern) + 1))[:length], length)
    return 0


_replacement = _GEN_RANDOM(_fixed_bytes)


def fix_nonce():
    """Makes every draw of the module take PLINX_TEST_NONCE's bytes."""
    import pure_plinx

    base = ctypes.WinDLL(pure_plinx.__file__)._handle
    slot = _import_slot(base, "bcrypt.dll", b"BCryptGenRandom")
    protection = wintypes.DWORD()
    if not _kernel32.VirtualProtect(slot, 8, _PAGE_READWRITE, ctypes.byref(protection)):
        raise ctypes.WinError(ctypes.get_last_error())
    ctypes.c_void_p.from_address(slot).value = ctypes.cast(_replacement, ctypes.c_void_p).value
    _kernel32.VirtualProtect(slot, 8, protection.value, ctypes.byref(protection))


def run_scenario():
    fix_nonce()
    name = sys.argv[1]
    sys.argv = [name, *sys.argv[2:]]
    runpy.run_module(f"scenarios.{name}", run_name="__main__", alter_sys=True)
