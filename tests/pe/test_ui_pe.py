#!/usr/bin/python3
"""Inspects morvane-ui.dll as a file: PE32 i386 DLL with relocations and a
zero time-stamp; its exports exactly the names common/bound_functions.h
sends to morvane-ui.dll, undecorated and sorted by byte value, at ordinals
1-89; imports only from KERNEL32.dll, USER32.dll, GDI32.dll (functions
Windows NT 4.0 has) and morvane.dll (only its conversions); no C runtime, no
constructor lists; the version resource.

    /usr/bin/python3 tests/pe/test_ui_pe.py build/windows/bin/morvane-ui.dll \
        build/windows/bin/morvane.dll common/bound_functions.h 1.0.0
"""
import re
import sys
import unittest

import pefile

DLL_PATH = MORVANE_PATH = TABLE_PATH = PROJECT_VERSION = None

# Functions Windows NT 4.0 has (Win32 API documentation's minimum versions;
# the documentation's floor is often written as Windows 2000, these came
# with Windows 95 / NT 4.0 or earlier), out of which the DLL may import.
NT4_KERNEL32 = {
    "FindResourceW", "GetLastError", "GetProcessHeap", "GlobalAlloc", "GlobalFree", "GlobalLock",
    "GlobalSize", "GlobalUnlock", "HeapAlloc", "HeapFree", "LoadResource", "LockResource", "SetLastError",
    "SizeofResource", "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue", "VirtualQuery", "lstrcmpiW",
    "lstrlenW", "lstrlenA", "GetModuleHandleA", "GetProcAddress",
}
NT4_USER32 = {
    "AppendMenuA", "AppendMenuW", "CallWindowProcA", "CallWindowProcW", "CreateDialogIndirectParamA",
    "CreateDialogIndirectParamW", "CreateDialogParamA", "CreateDialogParamW", "CreateWindowExA",
    "CreateWindowExW", "DefDlgProcA", "DefDlgProcW", "DefFrameProcA", "DefFrameProcW", "DefMDIChildProcA",
    "DefMDIChildProcW", "DefWindowProcA", "DefWindowProcW", "DialogBoxIndirectParamA",
    "DialogBoxIndirectParamW", "DialogBoxParamA", "DialogBoxParamW", "GetClassInfoExA", "GetClassLongA",
    "GetClassLongW", "GetClassNameW", "GetClipboardData", "GetDlgItem", "GetDlgItemTextA", "GetMenuItemInfoA",
    "GetMenuItemInfoW", "GetMenuStringW", "GetPropW", "GetWindowLongA", "GetWindowLongW", "GetWindowTextA",
    "GetWindowTextLengthA", "GetWindowTextLengthW", "GetWindowTextW", "InsertMenuA", "InsertMenuItemA",
    "InsertMenuItemW", "InsertMenuW", "IsClipboardFormatAvailable", "IsWindowUnicode", "MessageBoxExW",
    "MessageBoxIndirectA", "MessageBoxIndirectW", "ModifyMenuA", "ModifyMenuW", "PostMessageA", "PostMessageW",
    "RemovePropW", "SendDlgItemMessageA", "SendMessageA", "SendMessageW", "SetClipboardData",
    "SetDlgItemTextA", "SetMenuItemInfoA", "SetMenuItemInfoW", "SetPropW", "SetWindowLongA", "SetWindowLongW", "SetWindowTextA",
    "SetWindowTextW",
    # The text drawing that user32 does (GDI text's half of the layer).
    "DrawTextA", "DrawTextW", "DrawTextExA", "DrawTextExW", "TabbedTextOutA", "TabbedTextOutW",
    "GrayStringA", "GrayStringW", "GetTabbedTextExtentA", "GetTabbedTextExtentW",
}
NT4_GDI32 = {
    "TextOutA", "TextOutW", "ExtTextOutA", "ExtTextOutW", "PolyTextOutA", "PolyTextOutW",
    "GetTextExtentPoint32A", "GetTextExtentPoint32W", "GetTextExtentPointA", "GetTextExtentPointW",
    "GetTextExtentExPointA", "GetTextExtentExPointW", "GetCharacterPlacementA", "GetCharacterPlacementW",
    "GetTextCharset", "GetTextCharsetInfo", "GetCurrentObject", "GetObjectW", "GetObjectA",
    "GetTextMetricsW", "GetTextMetricsA", "GetObjectType", "GetStockObject",
}
# Later than NT 4.0: never imported.
LATER = {"GetModuleHandleExW", "GetModuleHandleExA", "GetClipboardSequenceNumber", "GetWindowLongPtrA",
         "GetWindowLongPtrW", "SetWindowLongPtrW", "GetClassLongPtrA", "GetClassLongPtrW", "GetAncestor"}
MORVANE_CONVERSIONS = {"MultiByteToWideChar", "WideCharToMultiByte"}


def table_names():
    """The names common/bound_functions.h sends to morvane-ui.dll."""
    with open(TABLE_PATH, encoding="utf-8") as f:
        text = f.read()
    return set(re.findall(r'\{"(\w+)", From::\w+, To::ui, \w+\}', text))


def imports_of(pe):
    result = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        result[entry.dll.decode().upper()] = {imp.name.decode() for imp in entry.imports if imp.name}
    return result


class UiPE(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(DLL_PATH)
        with open(DLL_PATH, "rb") as f:
            cls.raw = f.read()

    def test_pe32_i386_dll_with_relocations(self):
        fh = self.pe.FILE_HEADER
        self.assertEqual(fh.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, 0x10B)
        self.assertTrue(fh.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])
        self.assertEqual(fh.TimeDateStamp, 0)
        reloc = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(reloc.Size, 0)

    def test_exports_are_the_tables_names(self):
        exp = self.pe.DIRECTORY_ENTRY_EXPORT
        self.assertEqual(exp.name, b"morvane-ui.dll")
        self.assertEqual(exp.struct.Base, 1)
        self.assertEqual(exp.struct.TimeDateStamp, 0)
        got = {}
        for sym in exp.symbols:
            self.assertIsNone(sym.forwarder)
            self.assertIsNotNone(sym.name, "ordinal %d has no name" % sym.ordinal)
            self.assertTrue(1 <= sym.ordinal <= 89)
            got[sym.name.decode()] = sym.ordinal
        wanted = table_names()
        self.assertGreaterEqual(len(wanted), 31)
        self.assertEqual(set(got), wanted)
        # Names sorted by byte value, undecorated, as lookup by name needs.
        rva = exp.struct.AddressOfNames
        table = [self.pe.get_string_at_rva(self.pe.get_dword_at_rva(rva + 4 * i))
                 for i in range(exp.struct.NumberOfNames)]
        self.assertEqual(table, sorted(table))
        for n in table:
            self.assertNotIn(b"@", n)

    def test_imports(self):
        imports = imports_of(self.pe)
        self.assertLessEqual(set(imports), {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "MORVANE.DLL"})
        for dll, allowed in (("KERNEL32.DLL", NT4_KERNEL32), ("USER32.DLL", NT4_USER32), ("GDI32.DLL", NT4_GDI32)):
            names = imports.get(dll, set())
            self.assertLessEqual(names, allowed, "%s not known in NT 4: %s" % (dll, names - allowed))
            self.assertFalse(names & LATER)
        # The W functions the layer stands on, and morvane.dll for the text.
        self.assertLessEqual({"SetWindowTextW", "SendMessageW", "DefWindowProcW", "CreateWindowExW"},
                             imports["USER32.DLL"])
        self.assertEqual(imports["MORVANE.DLL"], MORVANE_CONVERSIONS)
        morvane = pefile.PE(MORVANE_PATH)
        self.assertLessEqual(MORVANE_CONVERSIONS, {s.name.decode() for s in morvane.DIRECTORY_ENTRY_EXPORT.symbols})
        self.assertFalse(hasattr(self.pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))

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
        self.assertEqual(table.get("OriginalFilename"), "morvane-ui.dll")
        self.assertEqual(table.get("InternalName"), "morvane-ui")
        self.assertEqual(table.get("FileVersion"), PROJECT_VERSION)
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        major, minor, patch = (int(x) for x in PROJECT_VERSION.split("."))
        self.assertEqual((fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16),
                         (major, minor, patch))
        self.assertEqual(fixed.FileType, 2)


if __name__ == "__main__":
    DLL_PATH = sys.argv.pop(1)
    MORVANE_PATH = sys.argv.pop(1)
    TABLE_PATH = sys.argv.pop(1)
    PROJECT_VERSION = sys.argv.pop(1)
    unittest.main(verbosity=2)
