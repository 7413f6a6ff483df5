#!/usr/bin/python3
"""Inspects morvane.dll as a file: PE32 i386 DLL with relocations, the export
directory (name, base, ordinals, sorted names, zero time-stamps and versions,
no forwarders), imports from KERNEL32.dll only, no constructor lists, and the
version resource (project version, names, Belarusian/1251 translation).

    /usr/bin/python3 tests/pe/test_pe.py build/windows/bin/morvane.dll 1.0.0
"""
import sys
import unittest

import pefile

DLL_PATH = None
PROJECT_VERSION = None  # "major.minor.patch", from the build

# Ordinal -> export name: 1-3 first, then the other fifteen in descending
# alphabetical order.
EXPECTED_EXPORTS = {
    1: "MultiByteToWideChar",
    2: "WideCharToMultiByte",
    3: "GetANSICharset",
    4: "OemToCharBuffA",
    5: "OemToCharA",
    6: "IsCharUpperA",
    7: "IsCharLowerA",
    8: "IsCharAlphaA",
    9: "GetUserDefaultLangID",
    10: "GetSystemDefaultLangID",
    11: "GetLocaleInfoA",
    12: "CompareStringA",
    13: "CharUpperBuffA",
    14: "CharUpperA",
    15: "CharToOemBuffA",
    16: "CharToOemA",
    17: "CharLowerBuffA",
    18: "CharLowerA",
}

# What the DLL imports: kernel32's lstrlenA, which GetLocaleInfoA uses to
# measure values, and nothing else.
ALLOWED_IMPORTS = {"KERNEL32.dll": {"lstrlenA"}}


class MorvanePE(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(DLL_PATH)
        with open(DLL_PATH, "rb") as f:
            cls.raw = f.read()

    def test_pe32_i386_dll(self):
        fh = self.pe.FILE_HEADER
        self.assertEqual(fh.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, 0x10B)  # PE32
        self.assertTrue(fh.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])
        self.assertEqual(fh.TimeDateStamp, 0)

    def test_relocations_present(self):
        reloc = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(reloc.Size, 0)
        self.assertFalse(self.pe.FILE_HEADER.Characteristics
                         & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"])
        self.assertTrue(self.pe.OPTIONAL_HEADER.DllCharacteristics
                        & pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"])

    def test_export_directory(self):
        exp = self.pe.DIRECTORY_ENTRY_EXPORT
        s = exp.struct
        self.assertEqual(exp.name, b"morvane.dll")
        self.assertEqual(s.Base, 1)
        self.assertEqual(s.NumberOfFunctions, 18)
        self.assertEqual(s.NumberOfNames, 18)
        self.assertEqual(s.TimeDateStamp, 0)
        self.assertEqual(s.MajorVersion, 0)
        self.assertEqual(s.MinorVersion, 0)
        self.assertEqual(s.Characteristics, 0)

    def test_ordinal_to_name_map(self):
        got = {}
        for sym in self.pe.DIRECTORY_ENTRY_EXPORT.symbols:
            self.assertIsNone(sym.forwarder, sym.name)
            self.assertIsNotNone(sym.name, "ordinal %d has no name" % sym.ordinal)
            self.assertNotEqual(sym.address, 0, sym.name)
            got[sym.ordinal] = sym.name.decode()
        self.assertEqual(got, EXPECTED_EXPORTS)

    def test_names_sorted_by_byte_value_and_undecorated(self):
        exp = self.pe.DIRECTORY_ENTRY_EXPORT.struct
        rva = exp.AddressOfNames
        names = []
        for i in range(exp.NumberOfNames):
            name_rva = self.pe.get_dword_at_rva(rva + 4 * i)
            names.append(self.pe.get_string_at_rva(name_rva))
        self.assertEqual(names, sorted(names))
        self.assertLess(names.index(b"GetANSICharset"), names.index(b"GetLocaleInfoA"))
        for n in names:
            self.assertNotIn(b"@", n)
            self.assertFalse(n.startswith(b"_"), n)

    def test_imports_kernel32_only(self):
        imports = {}
        for entry in getattr(self.pe, "DIRECTORY_ENTRY_IMPORT", []):
            imports[entry.dll.decode()] = {imp.name.decode() for imp in entry.imports}
        for dll, names in imports.items():
            self.assertIn(dll, ALLOWED_IMPORTS, "unexpected import library %s" % dll)
            self.assertLessEqual(names, ALLOWED_IMPORTS[dll])
        self.assertEqual(imports, ALLOWED_IMPORTS)
        self.assertFalse(hasattr(self.pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))

    def test_no_runtime_sections(self):
        names = {s.Name.rstrip(b"\0").decode() for s in self.pe.sections}
        # .CRT and .tls would mean C runtime start-up or constructor lists;
        # .ctors/.init_array would mean static constructors.
        for unwanted in (".CRT", ".tls", ".ctors", ".init_array", ".pdata"):
            self.assertNotIn(unwanted, names)
        self.assertNotIn(b"msvcrt", self.raw.lower())
        self.assertNotIn(b"libgcc", self.raw.lower())
        self.assertNotIn(b"libstdc++", self.raw.lower())


class VersionResource(unittest.TestCase):
    """The VERSIONINFO resource: one string table for Belarusian (0x0423)
    in code page 1251 (0x04E3), and the fixed part, both carrying the
    project version."""

    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(DLL_PATH)
        cls.strings = {}
        cls.translations = []
        for info in getattr(cls.pe, "FileInfo", [[]])[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    cls.strings[table.LangID] = {
                        k.decode(): v.decode() for k, v in table.entries.items()}
            elif info.Key == b"VarFileInfo":
                for var in info.Var:
                    if b"Translation" in var.entry:
                        cls.translations.append(var.entry[b"Translation"])

    def test_one_belarusian_1251_translation(self):
        self.assertEqual(self.translations, ["0x0423 0x04e3"])
        self.assertEqual(list(self.strings), [b"042304E3"])

    def test_strings(self):
        table = self.strings.get(b"042304E3", {})
        self.assertEqual(table.get("OriginalFilename"), "morvane.dll")
        self.assertEqual(table.get("OriginalFilename").encode(),
                         self.pe.DIRECTORY_ENTRY_EXPORT.name)
        self.assertEqual(table.get("FileVersion"), PROJECT_VERSION)
        self.assertEqual(table.get("ProductVersion"), PROJECT_VERSION)
        for key in ("FileDescription", "ProductName", "InternalName", "LegalCopyright"):
            self.assertTrue(table.get(key, "").strip(), "%s missing or empty" % key)
        # The texts are ASCII, so they read the same under any code page.
        for key, value in table.items():
            self.assertTrue(value.isascii(), key)

    def test_fixed_part(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(fixed.Signature, 0xFEEF04BD)
        major, minor, patch = (int(x) for x in PROJECT_VERSION.split("."))
        for ms, ls in ((fixed.FileVersionMS, fixed.FileVersionLS),
                       (fixed.ProductVersionMS, fixed.ProductVersionLS)):
            self.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF),
                             (major, minor, patch, 0))
        self.assertEqual(fixed.FileType, 2)  # VFT_DLL
        self.assertEqual(fixed.FileOS, 0x40004)  # VOS_NT_WINDOWS32
        self.assertEqual(fixed.FileFlags, 0)


if __name__ == "__main__":
    DLL_PATH = sys.argv.pop(1)
    PROJECT_VERSION = sys.argv.pop(1)
    unittest.main(verbosity=2)
