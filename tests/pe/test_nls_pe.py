#!/usr/bin/python3
"""Inspects morvane-nls.dll as a file: PE32 i386 DLL with relocations and a
zero time-stamp, its 43 exports at their ordinals under undecorated names
sorted by byte value, imports from KERNEL32.dll (only functions NT 4's
kernel32 has; GetCPInfoExW is looked up at run time) and from morvane.dll
(only names morvane.dll exports), no C runtime, no constructor lists, and
the version resource.

    /usr/bin/python3 tests/pe/test_nls_pe.py build/windows/bin/morvane-nls.dll \
        build/windows/bin/morvane.dll 1.0.0
"""
import sys
import unittest

import pefile

DLL_PATH = None
MORVANE_PATH = None
PROJECT_VERSION = None

EXPECTED_EXPORTS = {
    1: "GetACP", 2: "GetOEMCP", 3: "GetCPInfo", 4: "GetCPInfoExA", 5: "GetCPInfoExW",
    6: "GetThreadLocale", 7: "SetThreadLocale", 8: "GetUserDefaultLCID", 9: "GetSystemDefaultLCID",
    10: "MultiByteToWideChar", 11: "WideCharToMultiByte", 12: "GetLocaleInfoA",
    13: "GetDateFormatA", 14: "GetTimeFormatA", 15: "GetNumberFormatA", 16: "GetCurrencyFormatA",
    17: "lstrcmpA", 18: "lstrcmpiA", 19: "GetStringTypeA", 20: "GetStringTypeExA", 21: "LCMapStringA",
    # The console (nls/console.cpp).
    60: "GetConsoleCP", 61: "GetConsoleOutputCP", 62: "SetConsoleCP", 63: "SetConsoleOutputCP",
    64: "WriteConsoleA", 65: "WriteConsoleOutputA", 66: "WriteConsoleOutputCharacterA",
    67: "FillConsoleOutputCharacterA", 68: "ScrollConsoleScreenBufferA", 69: "WriteFile", 70: "ReadConsoleA",
    71: "ReadConsoleInputA", 72: "PeekConsoleInputA", 73: "ReadConsoleOutputA",
    74: "ReadConsoleOutputCharacterA", 75: "ReadFile", 76: "SetConsoleTitleA", 77: "GetConsoleTitleA",
}
# user32's case, letter and OEM functions and the rest of the default
# binding, from ordinal 22.
EXPECTED_EXPORTS.update(enumerate([
    "CharUpperA", "CharLowerA", "CharUpperBuffA", "CharLowerBuffA", "IsCharAlphaA", "IsCharUpperA",
    "IsCharLowerA", "IsCharAlphaNumericA", "CharToOemA", "OemToCharA", "CharToOemBuffA",
    "OemToCharBuffA", "CompareStringA", "GetUserDefaultLangID", "GetSystemDefaultLangID",
    "IsDBCSLeadByte", "IsDBCSLeadByteEx", "CharNextA", "CharPrevA", "CharNextExA", "CharPrevExA",
    "GetProcAddress",
], start=22))

# kernel32 functions that Windows NT 4.0 has (Win32 API documentation's
# minimum versions), out of which the DLL may import.
NT4_KERNEL32 = {
    "GetCPInfo", "GetCurrencyFormatW", "GetDateFormatW", "GetLastError", "GetLocaleInfoW",
    "GetModuleHandleA", "GetNumberFormatW", "GetProcAddress", "GetProcessHeap", "GetStringTypeW",
    "GetTimeFormatW", "HeapAlloc", "HeapFree", "LCMapStringW", "MultiByteToWideChar", "SetLastError",
    "SetThreadLocale", "GetThreadLocale", "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue",
    "WideCharToMultiByte", "IsValidLocale", "CompareStringW", "IsDBCSLeadByteEx", "GetModuleFileNameA",
    "GetFileAttributesA", "LoadLibraryA",
    # The console and file functions of Windows NT 3.1 on (console.cpp).
    "GetConsoleCP", "GetConsoleOutputCP", "IsValidCodePage", "GetConsoleMode", "GetFileType", "ReadFile",
    "WriteFile", "SetEvent", "Sleep", "WriteConsoleW", "WriteConsoleOutputW", "WriteConsoleOutputA",
    "WriteConsoleOutputCharacterW", "FillConsoleOutputCharacterW", "ScrollConsoleScreenBufferW",
    "ScrollConsoleScreenBufferA", "ReadConsoleW", "ReadConsoleA", "ReadConsoleInputW", "ReadConsoleInputA",
    "PeekConsoleInputW", "PeekConsoleInputA", "ReadConsoleOutputW", "ReadConsoleOutputA",
    "ReadConsoleOutputCharacterW", "ReadConsoleOutputCharacterA", "SetConsoleTitleW", "SetConsoleTitleA",
    "GetConsoleTitleW", "GetConsoleTitleA", "GetConsoleScreenBufferInfo", "WriteConsoleA",
    "WriteConsoleOutputCharacterA",
}
# Windows 2000 and later: never imported.
LATER_KERNEL32 = {"GetCPInfoExW", "GetCPInfoExA", "GetUserDefaultLocaleName", "LCIDToLocaleName"}
# morvane.dll's functions the companion calls; each must be one of
# morvane.dll's own exports, so none can come from kernel32 by mistake.
MORVANE_NEEDED = {"MultiByteToWideChar", "WideCharToMultiByte", "GetLocaleInfoA", "CompareStringA"}


def imports_of(pe):
    result = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        result[entry.dll.decode()] = {imp.name.decode() for imp in entry.imports if imp.name}
    return result


class NlsPE(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(DLL_PATH)
        with open(DLL_PATH, "rb") as f:
            cls.raw = f.read()
        morvane = pefile.PE(MORVANE_PATH)
        cls.morvane_exports = {s.name.decode() for s in morvane.DIRECTORY_ENTRY_EXPORT.symbols}

    def test_pe32_i386_dll_with_relocations(self):
        fh = self.pe.FILE_HEADER
        self.assertEqual(fh.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, 0x10B)
        self.assertTrue(fh.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])
        self.assertEqual(fh.TimeDateStamp, 0)
        reloc = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(reloc.Size, 0)

    def test_exports(self):
        exp = self.pe.DIRECTORY_ENTRY_EXPORT
        self.assertEqual(exp.name, b"morvane-nls.dll")
        self.assertEqual(exp.struct.Base, 1)
        self.assertEqual(exp.struct.NumberOfFunctions, max(EXPECTED_EXPORTS))
        self.assertEqual(exp.struct.NumberOfNames, len(EXPECTED_EXPORTS))
        self.assertEqual(exp.struct.TimeDateStamp, 0)
        got = {}
        for sym in exp.symbols:
            self.assertIsNone(sym.forwarder)
            got[sym.ordinal] = sym.name.decode()
        self.assertEqual(got, EXPECTED_EXPORTS)
        names = [s.name for s in sorted(exp.symbols, key=lambda s: s.name)]
        rva = exp.struct.AddressOfNames
        table = [self.pe.get_string_at_rva(self.pe.get_dword_at_rva(rva + 4 * i))
                 for i in range(exp.struct.NumberOfNames)]
        self.assertEqual(table, names)
        for n in table:
            self.assertNotIn(b"@", n)

    def test_imports(self):
        imports = imports_of(self.pe)
        self.assertEqual(set(imports), {"KERNEL32.dll", "morvane.dll"})
        kernel32 = imports["KERNEL32.dll"]
        self.assertLessEqual(kernel32, NT4_KERNEL32, "not in NT 4's kernel32: %s" % (kernel32 - NT4_KERNEL32))
        self.assertFalse(kernel32 & LATER_KERNEL32)
        # The system's own functions the companion wraps come from kernel32.
        self.assertLessEqual({"GetLocaleInfoW", "GetDateFormatW", "MultiByteToWideChar"}, kernel32)
        morvane = imports["morvane.dll"]
        self.assertLessEqual(MORVANE_NEEDED, morvane)
        self.assertLessEqual(morvane, self.morvane_exports)
        self.assertFalse(hasattr(self.pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))
        # The run-time lookup of the Windows 2000 function is by name.
        self.assertIn(b"GetCPInfoExW\0", self.raw)

    def test_no_runtime(self):
        names = {s.Name.rstrip(b"\0").decode() for s in self.pe.sections}
        for unwanted in (".CRT", ".tls", ".ctors", ".init_array", ".pdata"):
            self.assertNotIn(unwanted, names)
        for lib in (b"msvcrt", b"libgcc", b"libstdc++"):
            self.assertNotIn(lib, self.raw.lower())

    def test_version_resource(self):
        strings, translations = {}, []
        for info in getattr(self.pe, "FileInfo", [[]])[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    strings[table.LangID] = {k.decode(): v.decode() for k, v in table.entries.items()}
            elif info.Key == b"VarFileInfo":
                for var in info.Var:
                    if b"Translation" in var.entry:
                        translations.append(var.entry[b"Translation"])
        self.assertEqual(translations, ["0x0423 0x04e3"])
        table = strings.get(b"042304E3", {})
        self.assertEqual(table.get("OriginalFilename"), "morvane-nls.dll")
        self.assertEqual(table.get("InternalName"), "morvane-nls")
        self.assertEqual(table.get("FileVersion"), PROJECT_VERSION)
        for value in table.values():
            self.assertTrue(value.isascii())
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        major, minor, patch = (int(x) for x in PROJECT_VERSION.split("."))
        self.assertEqual((fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16),
                         (major, minor, patch))
        self.assertEqual(fixed.FileType, 2)


if __name__ == "__main__":
    DLL_PATH = sys.argv.pop(1)
    MORVANE_PATH = sys.argv.pop(1)
    PROJECT_VERSION = sys.argv.pop(1)
    unittest.main(verbosity=2)
