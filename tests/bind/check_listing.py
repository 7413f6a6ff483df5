#!/usr/bin/python3
"""Binds a real mingw-built program with morvane-bind and reads the result
back with the usual tools: `objdump -p` and pefile must both list every
import of the original with the DLL it now comes from (morvane.dll for the
seventeen imported by name from kernel32/user32, the old DLL for every other
one), pefile must find every import in its old address-table slot and accept
the checksum, --undo must give back the original, and the Windows build of
the tool (under Wine) must write the same bytes as the Linux one.

    check_listing.py TOOL HOST.exe OBJDUMP WORKDIR [WINE-RUNNER TOOL.exe]

The expectations come from the tool's contract, written out here, not from
the tool's code.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

import pefile

TOOL = HOST = OBJDUMP = WORK = WINE = TOOL_EXE = None

SEVENTEEN = {
    "CharUpperA", "CharLowerA", "CharUpperBuffA", "CharLowerBuffA", "IsCharAlphaA",
    "IsCharUpperA", "IsCharLowerA", "CharToOemA", "OemToCharA", "CharToOemBuffA",
    "OemToCharBuffA", "MultiByteToWideChar", "WideCharToMultiByte", "CompareStringA",
    "GetLocaleInfoA", "GetUserDefaultLangID", "GetSystemDefaultLangID",
}
CODE_PAGE_QUERIES = {"GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW",
                     "GetConsoleCP", "GetConsoleOutputCP"}
CONVERSIONS = {"MultiByteToWideChar", "WideCharToMultiByte"}
# morvane-nls.dll's exports: the default binding takes these from it.
COMPANION = {
    "GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "GetThreadLocale", "SetThreadLocale",
    "GetUserDefaultLCID", "GetSystemDefaultLCID", "MultiByteToWideChar", "WideCharToMultiByte", "GetLocaleInfoA",
    "GetDateFormatA", "GetTimeFormatA", "GetNumberFormatA", "GetCurrencyFormatA", "lstrcmpA", "lstrcmpiA",
    "GetStringTypeA", "GetStringTypeExA", "LCMapStringA",
    # The rest of the seventeen (Win32's contract over the profile's data),
    # the lead-byte family and GetProcAddress.
    "CharUpperA", "CharLowerA", "CharUpperBuffA", "CharLowerBuffA", "IsCharAlphaA", "IsCharUpperA",
    "IsCharLowerA", "CharToOemA", "OemToCharA", "CharToOemBuffA", "OemToCharBuffA", "CompareStringA",
    "GetUserDefaultLangID", "GetSystemDefaultLangID", "IsCharAlphaNumericA", "IsDBCSLeadByte", "IsDBCSLeadByteEx",
    "CharNextA", "CharPrevA", "CharNextExA", "CharPrevExA", "GetProcAddress",
}


def system_dll(name):
    n = name.lower()
    if n.endswith(".dll"):
        n = n[:-4]
    return n in ("kernel32", "user32")


def pefile_imports(path):
    """IAT slot address -> (DLL, name or #ordinal), as pefile reads them."""
    pe = pefile.PE(path)
    slots = {}
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        for imp in entry.imports:
            label = imp.name.decode() if imp.name else "#%d" % imp.ordinal
            slots[imp.address] = (entry.dll.decode(), label)
    pe.close()
    return slots


def objdump_imports(path):
    """(DLL, name) pairs from `objdump -p`'s import tables."""
    text = subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True,
                          text=True).stdout
    start = text.index("The Import Tables")
    end = text.find("\nThe ", start + 10)
    block = text[start:end if end > 0 else len(text)]
    pairs = []
    dll = None
    for line in block.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1)
            continue
        m = re.match(r"\s*[0-9a-f]+\s+(\d+)\s+(\S+)\s*$", line)
        if m and dll:
            pairs.append((dll, m.group(2)))
    return pairs, block


def expected(original, profile_only=False):
    """Each slot's DLL after binding: by default the companion's names
    (the seventeen among them) from morvane-nls.dll; with
    --profile-only the seventeen from morvane.dll, less the conversions
    when a code page query is imported."""
    names = {label for (_, label) in original.values()}
    keep_conversions = profile_only and bool(names & CODE_PAGE_QUERIES)
    out = {}
    for slot, (dll, label) in original.items():
        target = dll
        if system_dll(dll) and not profile_only and label in COMPANION:
            target = "morvane-nls.dll"
        elif system_dll(dll) and label in SEVENTEEN and not (keep_conversions and label in CONVERSIONS):
            target = "morvane.dll"
        out[slot] = (target, label)
    return out


def run_tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True)


class Listing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        cls.host = os.path.join(WORK, "host.exe")
        shutil.copyfile(HOST, cls.host)
        cls.bound = os.path.join(WORK, "host-bound.exe")
        cls.result = run_tool(cls.host, "-o", cls.bound)
        cls.profile = os.path.join(WORK, "host-profile.exe")
        cls.profile_result = run_tool("--profile-only", cls.host, "-o", cls.profile)

    def test_bind_succeeds(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        for line in self.result.stderr.splitlines():
            self.assertRegex(line, r"^morvane-bind: (warning|note): ")

    def test_host_imports_the_functions_from_both_dlls(self):
        # Otherwise the rest proves less than it claims.
        original = pefile_imports(self.host)
        dlls = {dll.lower() for (dll, label) in original.values() if label in SEVENTEEN}
        self.assertEqual(dlls, {"kernel32.dll", "user32.dll"})

    def test_pefile_lists_every_import_in_its_slot_with_its_dll(self):
        original = pefile_imports(self.host)
        want = expected(original)
        self.assertEqual(pefile_imports(self.bound), want)
        self.assertIn("morvane-nls.dll", {dll for dll, _ in want.values()})
        # The companion answers all of the seventeen by default (it calls
        # morvane.dll itself).
        self.assertNotIn("morvane.dll", {dll for dll, _ in want.values()})

    def test_profile_only_binds_the_seventeen_to_morvane_dll(self):
        self.assertEqual(self.profile_result.returncode, 0, self.profile_result.stderr)
        original = pefile_imports(self.host)
        want = expected(original, profile_only=True)
        self.assertEqual(pefile_imports(self.profile), want)
        self.assertNotIn("morvane-nls.dll", {dll for dll, _ in want.values()})

    def test_objdump_lists_every_import_with_its_dll(self):
        original = pefile_imports(self.host)
        pairs, block = objdump_imports(self.bound)
        self.assertIn("interpreted .mvbind section contents", block)
        want = sorted((dll.lower(), label) for (dll, label) in expected(original).values())
        got = sorted((dll.lower(), label) for (dll, label) in pairs)
        self.assertEqual(got, want, block)

    def test_headers(self):
        before = pefile.PE(self.host)
        pe = pefile.PE(self.bound)
        self.assertEqual(pe.FILE_HEADER.NumberOfSections, before.FILE_HEADER.NumberOfSections + 1)
        last = pe.sections[-1]
        self.assertEqual(last.Name.rstrip(b"\0"), b".mvbind")
        oh = pe.OPTIONAL_HEADER
        self.assertEqual(last.PointerToRawData % oh.FileAlignment, 0)
        self.assertEqual(last.SizeOfRawData % oh.FileAlignment, 0)
        self.assertEqual(last.VirtualAddress % oh.SectionAlignment, 0)
        # Adjacent to the section before it: loaders refuse gaps.
        prev = pe.sections[-2]
        prev_end = prev.VirtualAddress + (prev.Misc_VirtualSize or prev.SizeOfRawData)
        self.assertEqual(last.VirtualAddress, (prev_end + oh.SectionAlignment - 1)
                         // oh.SectionAlignment * oh.SectionAlignment)
        end = last.VirtualAddress + last.Misc_VirtualSize
        self.assertEqual(oh.SizeOfImage, (end + oh.SectionAlignment - 1)
                         // oh.SectionAlignment * oh.SectionAlignment)
        self.assertEqual(oh.SizeOfInitializedData,
                         before.OPTIONAL_HEADER.SizeOfInitializedData + last.SizeOfRawData)
        if before.OPTIONAL_HEADER.CheckSum:
            self.assertEqual(oh.CheckSum, pe.generate_checksum())
        self.assertEqual(pe.get_warnings(), [])

    def test_undo_gives_back_the_original(self):
        back = os.path.join(WORK, "host-back.exe")
        r = run_tool("--undo", self.bound, "-o", back)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(back, "rb") as a, open(self.host, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_binding_twice_refused(self):
        r = run_tool(self.bound, "-o", os.path.join(WORK, "twice.exe"))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(len(r.stderr.splitlines()), 1)
        self.assertIn("already bound by morvane-bind", r.stderr)

    @unittest.skipUnless(len(sys.argv) > 6, "no Wine runner given")
    def test_windows_tool_writes_the_same_bytes(self):
        out = os.path.join(WORK, "host-bound-win.exe")
        # Relative names: the Windows tool sees the folder through Wine.
        r = subprocess.run([WINE, TOOL_EXE, "host.exe", "-o", "host-bound-win.exe"], cwd=WORK,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as a, open(self.bound, "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    TOOL, HOST, OBJDUMP, WORK = sys.argv[1:5]
    if len(sys.argv) > 6:
        WINE, TOOL_EXE = sys.argv[5:7]
    unittest.main(argv=sys.argv[:1], verbosity=2)
