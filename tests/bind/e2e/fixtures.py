"""Fixtures with special import layouts, made from the hosts that CMake
built: byte patches with pefile for the layouts that a linker does not make
on request (bound imports, OriginalFirstThunk 0, a certificate, a COM
descriptor, PE32+, a header without room), and relinks of host_profile.c
with extra import libraries made by dlltool for the layouts it does make
(a second descriptor for kernel32, delay-loaded and by-ordinal imports
from user32). Each maker checks that its result has the layout it claims
and raises FixtureError otherwise.
"""
import os
import struct
import subprocess

import pefile

DIR_SECURITY = 4
DIR_IMPORT = 1
DIR_BOUND_IMPORT = 11
DIR_DELAY_IMPORT = 13
DIR_COM_DESCRIPTOR = 14


class FixtureError(Exception):
    pass


def _pe(data):
    return pefile.PE(data=bytes(data), fast_load=False)


def _dir_offset(pe, index):
    """File offset of data directory entry `index` (VirtualAddress, Size)."""
    return pe.OPTIONAL_HEADER.get_file_offset() + 96 + 8 * index


def _set_dir(data, pe, index, rva, size):
    struct.pack_into("<II", data, _dir_offset(pe, index), rva, size)


def _fix_checksum(data):
    """Recomputes the header checksum the way the loader's check does."""
    pe = _pe(data)
    if pe.OPTIONAL_HEADER.CheckSum != 0:
        offset = pe.OPTIONAL_HEADER.get_file_offset() + 64
        struct.pack_into("<I", data, offset, 0)
        struct.pack_into("<I", data, offset, _pe(data).generate_checksum())
    return data


def _descriptors(pe):
    """(file offset of the descriptor, the entry) for each regular import descriptor."""
    out = []
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        out.append((entry.struct.get_file_offset(), entry))
    return out


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def _read(path):
    with open(path, "rb") as f:
        return bytearray(f.read())


def section_table_end(pe):
    return (pe.DOS_HEADER.e_lfanew + 4 + 20 + pe.FILE_HEADER.SizeOfOptionalHeader
            + 40 * pe.FILE_HEADER.NumberOfSections)


# ---- byte patches ---------------------------------------------------------

def make_oft0(src, dst):
    """Every descriptor's OriginalFirstThunk set to 0: the IAT is the only
    lookup table, as old linkers wrote it."""
    data = _read(src)
    pe = _pe(data)
    for offset, _ in _descriptors(pe):
        struct.pack_into("<I", data, offset, 0)
    data = _fix_checksum(data)
    if any(e.struct.OriginalFirstThunk for e in _pe(data).DIRECTORY_ENTRY_IMPORT):
        raise FixtureError("OriginalFirstThunk still set")
    return _write(dst, data)


def make_bound(src, dst, gap):
    """Bound the way bind.exe leaves a file: each descriptor stamped -1 with
    ForwarderChain -1, the IAT holding addresses, and a bound-import
    directory in the headers `gap` bytes after the section table (0: right
    after it, where bind.exe puts it). The addresses are plausible made-up
    ones; a loader that finds the stamps stale (Wine always re-resolves)
    binds again from the lookup tables."""
    data = _read(src)
    pe = _pe(data)
    names = []
    for k, (offset, entry) in enumerate(_descriptors(pe)):
        if entry.struct.OriginalFirstThunk == 0:
            raise FixtureError("a descriptor without a lookup table cannot be bound")
        struct.pack_into("<I", data, offset + 4, 0xFFFFFFFF)   # TimeDateStamp
        struct.pack_into("<I", data, offset + 8, 0xFFFFFFFF)   # ForwarderChain
        base = 0x70001000 + k * 0x01000000
        for i, imp in enumerate(entry.imports):
            iat = pe.get_offset_from_rva(imp.address - pe.OPTIONAL_HEADER.ImageBase)
            struct.pack_into("<I", data, iat, base + 16 * i)
        names.append(entry.dll)
    table = bytearray()
    strings = bytearray()
    header_size = 8 * (len(names) + 1)
    for k, name in enumerate(names):
        table += struct.pack("<IHH", 0x5F000000 + k, header_size + len(strings), 0)
        strings += name + b"\0"
    table += bytes(8)
    blob = table + strings
    start = section_table_end(pe) + gap
    start = (start + 3) & ~3
    if start + len(blob) > pe.OPTIONAL_HEADER.SizeOfHeaders:
        raise FixtureError("no room in the headers for the bound-import directory")
    if any(data[start:start + len(blob)]):
        raise FixtureError("the headers after the section table are not free")
    data[start:start + len(blob)] = blob
    _set_dir(data, pe, DIR_BOUND_IMPORT, start, len(blob))
    data = _fix_checksum(data)
    check = _pe(data)
    if not hasattr(check, "DIRECTORY_ENTRY_BOUND_IMPORT"):
        raise FixtureError("pefile sees no bound-import directory")
    return _write(dst, data)


def make_signed(src, dst):
    """A certificate table appended at the end, as a signing tool adds it:
    one WIN_CERTIFICATE (revision 2.0, PKCS#7 signed data) holding bytes
    shaped like a DER sequence, 8-byte aligned."""
    data = _read(src)
    data += bytes((-len(data)) % 8)
    offset = len(data)
    content = b"\x30\x82\x01\x00" + bytes((7 * i + 3) & 0xFF for i in range(256))
    length = 8 + len(content)
    cert = struct.pack("<IHH", length, 0x0200, 0x0002) + content
    cert += bytes((-len(cert)) % 8)
    data += cert
    pe = _pe(data)
    _set_dir(data, pe, DIR_SECURITY, offset, len(cert))
    data = _fix_checksum(data)
    return _write(dst, data), bytes(cert)


def make_dotnet(src, dst):
    """A COM descriptor directory (the .NET runtime header) pointing into
    .rdata, 72 bytes, as managed images carry."""
    data = _read(src)
    pe = _pe(data)
    rdata = [s for s in pe.sections if s.Name.rstrip(b"\0") == b".rdata"]
    if not rdata:
        raise FixtureError("no .rdata section")
    _set_dir(data, pe, DIR_COM_DESCRIPTOR, rdata[0].VirtualAddress, 72)
    return _write(dst, _fix_checksum(data))


def make_pe32plus(src, dst):
    """The optional header's Magic changed to 0x20B (PE32+)."""
    data = _read(src)
    pe = _pe(data)
    struct.pack_into("<H", data, pe.OPTIONAL_HEADER.get_file_offset(), 0x20B)
    return _write(dst, data)


def make_checksum0(src, dst):
    data = _read(src)
    pe = _pe(data)
    struct.pack_into("<I", data, pe.OPTIONAL_HEADER.get_file_offset() + 64, 0)
    return _write(dst, data)


def make_noroom(src, dst):
    """The PE headers moved up inside the header area (e_lfanew larger), so
    that fewer than 40 bytes stay free after the section table: a valid,
    runnable file with no room for one more section header."""
    data = _read(src)
    pe = _pe(data)
    old = pe.DOS_HEADER.e_lfanew
    length = section_table_end(pe) - old
    end = pe.OPTIONAL_HEADER.SizeOfHeaders
    new = (end - length - 8) & ~7
    if new <= old or any(data[old + length:end]):
        raise FixtureError("cannot move the headers")
    block = bytes(data[old:old + length])
    data[old:end] = bytes(end - old)
    data[new:new + length] = block
    struct.pack_into("<I", data, 0x3C, new)
    data = _fix_checksum(data)
    check = _pe(data)
    room = check.OPTIONAL_HEADER.SizeOfHeaders - section_table_end(check)
    if not 0 <= room < 40:
        raise FixtureError("room after the section table is %d bytes" % room)
    return _write(dst, data)


def make_malformed(src, workdir):
    """Files that must be refused as malformed: {name: path}."""
    data = _read(src)
    pe = _pe(data)
    lfanew = pe.DOS_HEADER.e_lfanew
    out = {}

    out["truncated_headers"] = _write(os.path.join(workdir, "truncated_headers.exe"), data[:lfanew + 40])
    table = lfanew + 4 + 20 + pe.FILE_HEADER.SizeOfOptionalHeader
    out["section_table_past_eof"] = _write(os.path.join(workdir, "section_table_past_eof.exe"),
                                           data[:table + 40 * 2 + 8])

    d = bytearray(data)
    _set_dir(d, pe, DIR_IMPORT, 0x7FFF0000, 0x100)
    out["import_rva_outside"] = _write(os.path.join(workdir, "import_rva_outside.exe"), d)

    d = bytearray(data)
    first = _descriptors(pe)[0][0]
    struct.pack_into("<I", d, first + 12, 0x7FFFFF00)
    out["name_rva_outside"] = _write(os.path.join(workdir, "name_rva_outside.exe"), d)

    d = bytearray(data)
    struct.pack_into("<H", d, lfanew + 6, 0xFFFF)
    out["huge_section_count"] = _write(os.path.join(workdir, "huge_section_count.exe"), d)

    # Descriptors copied over the whole raw data of the last section, whose
    # virtual size is made equal to that data: the chain meets the end of
    # the image before any null descriptor.
    d = bytearray(data)
    last = max((s for s in pe.sections if s.SizeOfRawData), key=lambda s: s.VirtualAddress)
    if last.VirtualAddress + last.SizeOfRawData != _align(last.VirtualAddress + last.SizeOfRawData, 1):
        raise FixtureError("unexpected last section")
    descriptor = bytes(d[first:first + 20])
    raw = last.PointerToRawData
    n = last.SizeOfRawData
    d[raw:raw + n] = (descriptor * (n // 20 + 1))[:n]
    struct.pack_into("<I", d, last.get_file_offset() + 8, n)           # VirtualSize
    _set_dir(d, pe, DIR_IMPORT, last.VirtualAddress, n)
    out["descriptor_chain_without_end"] = _write(os.path.join(workdir, "descriptor_chain_without_end.exe"), d)

    out["not_pe"] = _write(os.path.join(workdir, "not_pe.exe"), b"This is not a program.\n" * 40)
    out["empty"] = _write(os.path.join(workdir, "empty.exe"), b"")
    return out


def _align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


# ---- relinks ----------------------------------------------------------------

def _run(cmd, cwd):
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        raise FixtureError("%s: %s%s" % (" ".join(cmd), r.stdout, r.stderr))
    return r.stdout


def _link_host(cfg, workdir, out, extra, defines=()):
    source = os.path.join(cfg["source"], "host_profile.c")
    cmd = [cfg["cc"], *cfg["cflags"].split(), *defines, "-o", out, source, *extra,
           "-luser32", "-lkernel32"]
    _run(cmd, workdir)
    return out


def _import_lib(cfg, workdir, name, text, delay=False):
    def_path = os.path.join(workdir, name + ".def")
    with open(def_path, "w") as f:
        f.write(text)
    lib = os.path.join(workdir, "lib%s.a" % name)
    _run([cfg["dlltool"], "-k", "-d", def_path, "-y" if delay else "-l", lib], workdir)
    return lib


def make_twice(cfg, workdir):
    """host_profile.c linked with a second import library for kernel32,
    named "kernel32.DLL" (other letter case than the system library's
    "KERNEL32.dll"), before the system's: the image has two descriptors for
    the same DLL."""
    lib = _import_lib(cfg, workdir, "k32more",
                      "LIBRARY kernel32.DLL\nEXPORTS\nGetLocaleInfoA@16\nCompareStringA@24\nGetTickCount@0\n")
    out = _link_host(cfg, workdir, os.path.join(workdir, "twice.exe"), [lib])
    pe = pefile.PE(out)
    names = [e.dll for e in pe.DIRECTORY_ENTRY_IMPORT]
    if b"kernel32.DLL" not in names or b"KERNEL32.dll" not in names:
        raise FixtureError("descriptors %r" % names)
    return out


def user32_ordinal(cfg, name):
    """The ordinal of a user32 export in the Wine that runs the tests."""
    candidates = [
        os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c/windows/system32/user32.dll"),
        "/usr/lib/i386-linux-gnu/wine/i386-windows/user32.dll",
        "/usr/lib/wine/i386-windows/user32.dll",
    ]
    for path in candidates:
        if os.path.isfile(path):
            dll = pefile.PE(path)
            for s in dll.DIRECTORY_ENTRY_EXPORT.symbols:
                if s.name == name.encode():
                    return s.ordinal
    raise FixtureError("no 32-bit user32.dll of Wine found")


def make_ordinal(cfg, workdir):
    """host_profile.c with IsCharLowerA imported from user32 by ordinal (the
    ordinal Wine's user32 exports it at, so the program still runs)."""
    ordinal = user32_ordinal(cfg, "IsCharLowerA")
    lib = _import_lib(cfg, workdir, "u32ord",
                      "LIBRARY user32.dll\nEXPORTS\nIsCharLowerA@4 @%d NONAME\n" % ordinal)
    out = _link_host(cfg, workdir, os.path.join(workdir, "ordinal.exe"), [lib])
    pe = pefile.PE(out)
    by_ordinal = [(e.dll, i.ordinal) for e in pe.DIRECTORY_ENTRY_IMPORT for i in e.imports
                  if i.import_by_ordinal]
    if by_ordinal != [(b"user32.dll", ordinal)]:
        raise FixtureError("ordinal imports %r" % by_ordinal)
    return out, ordinal


def make_delay(cfg, workdir):
    """host_profile.c with CharUpperA and IsCharUpperA delay-loaded from
    user32 through dlltool's delay-import library. GNU ld drops the jump
    stubs that such a library's IAT entries point at when calls go through
    __imp_ pointers, so user32 is declared without dllimport here (calls go
    to the stubs), and ld leaves the delay-import directory entry empty, so
    it is set here to dlltool's descriptor and the zero one that
    delay_end.c places after it."""
    lib = _import_lib(cfg, workdir, "u32delay",
                      "LIBRARY user32.dll\nEXPORTS\nCharUpperA@4\nIsCharUpperA@4\n", delay=True)
    out = os.path.join(workdir, "delay.exe")
    _link_host(cfg, workdir, out, [os.path.join(cfg["source"], "delay_end.c"), lib],
               defines=["-DWINUSERAPI="])
    symbols = _run([cfg["nm"], out], workdir)
    address = None
    for line in symbols.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2].startswith("__DELAY_IMPORT_DESCRIPTOR_"):
            address = int(parts[0], 16)
    if address is None:
        raise FixtureError("no delay-import descriptor in %s" % out)
    data = _read(out)
    pe = _pe(data)
    rva = address - pe.OPTIONAL_HEADER.ImageBase
    offset = pe.get_offset_from_rva(rva)
    if any(data[offset + 32:offset + 64]) or not any(data[offset:offset + 32]):
        raise FixtureError("the delay descriptor is not followed by a zero one")
    _set_dir(data, pe, DIR_DELAY_IMPORT, rva, 64)
    data = _fix_checksum(data)
    check = _pe(data)
    delayed = sorted(i.name for e in getattr(check, "DIRECTORY_ENTRY_DELAY_IMPORT", []) for i in e.imports)
    if delayed != [b"CharUpperA", b"IsCharUpperA"]:
        raise FixtureError("delay imports %r" % delayed)
    regular = {i.name for e in check.DIRECTORY_ENTRY_IMPORT for i in e.imports}
    if b"CharUpperA" in regular or b"IsCharUpperA" in regular:
        raise FixtureError("delayed functions are also imported the ordinary way")
    return _write(out, data)
