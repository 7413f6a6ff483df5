#!/usr/bin/python3
"""End-to-end checks of morvane-bind: hosts bound on disk, run under Wine.

    e2e.py <group> <e2e.json>

Groups (one CTest entry each):
  profile  host_profile.exe before binding, after a default binding, after
           --only and --except, after --undo (byte for byte), --in-place,
           --list, --dry-run; binding twice and usage errors. Every run
           under the C locale (ANSI 1252, OEM 437) and be_BY.UTF-8
           (ANSI 1251, OEM 866).
  acp      host_acp.exe, which converts with GetACP()'s number: the default
           binding leaves the conversions with the system and says so in a
           note; --conversions and --only move them.
  layouts  fixtures made from the hosts (fixtures.py): bound imports,
           OriginalFirstThunk 0, two descriptors for kernel32, delay-load and
           ordinal imports, a certificate, a COM descriptor, PE32+, no room
           for a section header, malformed files, nothing to rebind.
  tools    the Windows build of the tool under Wine next to the native one
           on the same inputs: same exit codes, same stdout and stderr, same
           files.
  installer an ANSI NSIS installer (makensis, Unicode false), whose payload
           follows its last section: refused with one line, bound only with
           --allow-appended-data and a warning (and then, as NSIS checks its
           own file, it no longer installs).
  folder   folder mode (folder_mode.py): a program and its DLL in folders
           named in Cyrillic, Greek and CJK on a 1252 machine, an
           NSIS-installed tree, runs stopped and killed in the middle.
  mistakes the mistakes a user makes, each with its message (folder_mode.py).

Expected answers come from the Win32 documented behaviour and Python's
codecs and Unicode data (the system's answers, for the locale's code
pages), and from the profile's rules (code page 1251 letters with a case
partner in 1251, true as -1, the Belarusian alphabet order, "Студзень"),
never from the tool or the DLL. Import tables are read with pefile and
objdump, not with the tool's own reader.
"""
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fixtures  # noqa: E402
from checks import Checks  # noqa: E402

SEVENTEEN = [
    "CharUpperA", "CharLowerA", "CharUpperBuffA", "CharLowerBuffA", "IsCharAlphaA", "IsCharUpperA",
    "IsCharLowerA", "CharToOemA", "OemToCharA", "CharToOemBuffA", "OemToCharBuffA",
    "MultiByteToWideChar", "WideCharToMultiByte", "CompareStringA", "GetLocaleInfoA",
    "GetUserDefaultLangID", "GetSystemDefaultLangID",
]
# morvane-nls.dll's exports: by default these come from it (the seventeen
# among them); with --profile-only the seventeen come from morvane.dll.
COMPANION = [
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
    # The console in the program's console code pages.
    "GetConsoleCP", "GetConsoleOutputCP", "SetConsoleCP", "SetConsoleOutputCP", "WriteConsoleA",
    "WriteConsoleOutputA", "WriteConsoleOutputCharacterA", "FillConsoleOutputCharacterA",
    "ScrollConsoleScreenBufferA", "WriteFile", "ReadConsoleA", "ReadConsoleInputA", "PeekConsoleInputA",
    "ReadConsoleOutputA", "ReadConsoleOutputCharacterA", "ReadFile", "SetConsoleTitleA", "GetConsoleTitleA",
]
# morvane-ui.dll's names: the rows of the binder's table that send a
# user32/gdi32 function to it (common/bound_functions.h).
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "common",
                       "bound_functions.h"), encoding="utf-8") as _table:
    UI = set(re.findall(r'\{"(\w+)", From::\w+, To::ui, \w+\}', _table.read()))
CONVERSIONS = {"MultiByteToWideChar", "WideCharToMultiByte"}
CODE_PAGE_QUERIES = {"GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW",
                     "GetConsoleCP", "GetConsoleOutputCP"}
ERROR = "morvane-bind: error: "
WARNING = "morvane-bind: warning: "
NOTE = "morvane-bind: note: "

# The two locales every program runs under: (ANSI code page, OEM code
# page, Python codec names, language identifier Wine derives).
LOCALES = {
    "C": {"acp": 1252, "oemcp": 437, "ansi": "cp1252", "oem": "cp437", "langid": 0x0409},
    "be": {"acp": 1251, "oemcp": 866, "ansi": "cp1251", "oem": "cp866", "langid": 0x0423},
}


# ---- checks -----------------------------------------------------------------

def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def snapshot(folder):
    """{file name: content hash} of a folder, sub-folders left out."""
    return {n: sha(os.path.join(folder, n)) for n in sorted(os.listdir(folder))
            if os.path.isfile(os.path.join(folder, n))}


def norm_dll(name):
    if isinstance(name, bytes):
        name = name.decode("ascii", "replace")
    name = name.lower()
    return name[:-4] if name.endswith(".dll") else name


# ---- running ----------------------------------------------------------------

class Env:
    def __init__(self, cfg, group):
        self.cfg = cfg
        self.work = os.path.join(cfg["work"], group)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self._locale_dir = None
        self.bound_args = {}  # output file -> the options that bound it
        # Each group compiles the locale into a folder of its own: CTest may
        # run the groups at the same time.
        self._locale_target = os.path.join(cfg["work"], "locale-" + group)
        for key in ("tool", "tool_exe"):
            if not os.path.isfile(cfg[key]):
                raise SystemExit("FAIL %s is not built (%s)" % (key, cfg[key]))
        # A server that stays 10 s after the last program: each of the many
        # short Wine runs then starts in a fraction of a second.
        subprocess.run(["wineserver", "-p10"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=self.wine_env("C"))

    def locale_env(self, locale):
        if locale == "C":
            return {"LANG": "C", "LC_ALL": "C"}
        if self._locale_dir is None:
            out = subprocess.run([self.cfg["be_locale"], self._locale_target],
                                 capture_output=True, text=True, check=True)
            self._locale_dir = out.stdout.strip()
        return {"LOCPATH": self._locale_dir, "LANG": "be_BY.UTF-8", "LC_ALL": "be_BY.UTF-8"}

    def wine_env(self, locale):
        env = dict(os.environ)
        env.setdefault("WINEDEBUG", "-all")
        env.update(self.locale_env(locale))
        return env

    def run_program(self, exe, locale, args=()):
        """Runs exe under Wine from its own folder; returns (exit code, stdout text)."""
        r = subprocess.run([self.cfg["wine_run"], os.path.basename(exe)] + list(args), cwd=os.path.dirname(exe),
                           env=self.wine_env(locale), capture_output=True, timeout=120)
        return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")

    def tool(self, args, cwd=None, windows=False):
        """Runs morvane-bind (the native build, or the Windows build under
        Wine) with arguments relative to cwd; returns (code, stdout, stderr) as bytes."""
        cwd = cwd or self.work
        if windows:
            cmd = [self.cfg["wine_run"], self.cfg["tool_exe"]] + args
            env = self.wine_env("C")
        else:
            cmd = [self.cfg["tool"]] + args
            env = dict(os.environ, LANG="C", LC_ALL="C")
        r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, timeout=120)
        return r.returncode, r.stdout, r.stderr

    def copy(self, src, name):
        dst = os.path.join(self.work, name)
        shutil.copyfile(src, dst)
        return dst

    def place_dll(self, folder=None):
        """Puts morvane.dll and, when the tree built them, morvane-nls.dll
        and morvane-ui.dll in the folder (the work folder by default)."""
        folder = folder or self.work
        shutil.copyfile(self.cfg["dll"], os.path.join(folder, "morvane.dll"))
        if self.cfg.get("nls_dll"):
            shutil.copyfile(self.cfg["nls_dll"], os.path.join(folder, "morvane-nls.dll"))
        if self.cfg.get("ui_dll"):
            shutil.copyfile(self.cfg["ui_dll"], os.path.join(folder, "morvane-ui.dll"))


def stderr_lines(err):
    return err.decode("utf-8", "replace").splitlines()


# ---- what a host must print ---------------------------------------------------

def _byte(cp, b):
    try:
        return bytes([b]).decode(cp)
    except UnicodeDecodeError:
        return None


def _encode1(cp, ch):
    try:
        e = ch.encode(cp)
    except UnicodeEncodeError:
        return None
    return e[0] if len(e) == 1 else None


def case_map(cp, b, upper):
    """The byte's case partner in code page cp, or b itself (Unicode case
    mapping of the character, kept only when the result is one character
    of the same code page)."""
    ch = _byte(cp, b)
    if ch is None:
        return b
    mapped = ch.upper() if upper else ch.lower()
    if len(mapped) != 1 or mapped == ch:
        return b
    e = _encode1(cp, mapped)
    return b if e is None else e


def profile_letter(b):
    return case_map("cp1251", b, True) != b or case_map("cp1251", b, False) != b


def hexs(data):
    return data.hex().upper()


def targets(names, profile_only=False):
    """{function: DLL it comes from after binding} for the names moved:
    the companion's names from morvane-nls.dll by default, all from
    morvane.dll with --profile-only."""
    return {n: "morvane" if profile_only or n not in set(COMPANION) | UI else "morvane-nls" if n in COMPANION
            else "morvane-ui" for n in names}


def split(moved):
    """(names from morvane.dll, names from morvane-nls.dll) of a targets() map."""
    return ({n for n, d in moved.items() if d == "morvane"}, {n for n, d in moved.items() if d == "morvane-nls"})


# A Belarusian machine's answers, which morvane-nls.dll gives whatever the
# machine runs (the be_BY run of the system is the source).
BE = LOCALES["be"]


def process_code_pages(locale, manifest):
    """The code pages the system gives a process: the locale's, or be-BY's
    (1251, 866) when the program's manifest sets activeCodePage be-BY. The
    locale's own data (its LOCALE_IDEFAULTANSICODEPAGE, its language) stays
    the locale's."""
    return BE if manifest else LOCALES[locale]


def expect_profile_host(locale, bound, nls=frozenset(), manifest=False):
    """host_profile.exe's lines for a locale when the functions in `bound`
    come from morvane.dll, those in `nls` from morvane-nls.dll and the
    others from the system: {(function, arguments): result}. Through
    morvane-nls.dll, what morvane.dll decides (code pages 0 and 1251,
    Belarusian locale data) is morvane.dll's answer, and other code pages
    are the system's. With `manifest` the system works in be-BY's code
    pages."""
    loc = LOCALES[locale]
    cps = process_code_pages(locale, manifest)
    acp, oem = cps["ansi"], cps["oem"]
    e = {}

    def put(fn, args, system, profile, routed=None):
        if fn in nls:
            e[(fn, args)] = profile if routed is None else routed
        else:
            e[(fn, args)] = profile if fn in bound else system

    def truth(x, fn):
        return ("-1" if x else "0") if fn in bound else ("1" if x else "0")

    def profile_data(fn):
        # morvane.dll's tables decide, through morvane.dll or the companion.
        return fn in bound or fn in nls

    for b in (0x41, 0x31, 0xA2, 0xB8, 0xE0, 0xB5):
        ch = _byte(acp, b)
        sys_alpha = ch is not None and ch.isalpha()
        fn = "IsCharAlphaA"
        e[(fn, "%02X" % b)] = truth(profile_letter(b) if profile_data(fn) else sys_alpha, fn)
    for b in (0xA8, 0xB8, 0x41, 0xC0):
        fn = "IsCharUpperA"
        ch = _byte(acp, b)
        sys_upper = ch is not None and ch.isupper()
        prof_upper = profile_letter(b) and case_map("cp1251", b, False) != b
        e[(fn, "%02X" % b)] = truth(prof_upper if profile_data(fn) else sys_upper, fn)
    for b in (0xB3, 0xA1, 0x61, 0xE0):
        fn = "IsCharLowerA"
        ch = _byte(acp, b)
        sys_lower = ch is not None and ch.islower()
        prof_lower = profile_letter(b) and case_map("cp1251", b, True) != b
        e[(fn, "%02X" % b)] = truth(prof_lower if profile_data(fn) else sys_lower, fn)

    def cp_of(fn):
        return "cp1251" if profile_data(fn) else acp

    for b in (0xB8, 0xA2, 0xE9, 0x61):
        e[("CharUpperA", "char %02X" % b)] = str(case_map(cp_of("CharUpperA"), b, True))
    for b in (0xA1, 0xC0, 0xA8, 0x41):
        e[("CharLowerA", "char %02X" % b)] = str(case_map(cp_of("CharLowerA"), b, False))
    text = b"\xB8\xA2\xE9a"
    e[("CharUpperA", "string B8A2E961")] = "1 " + hexs(
        bytes(case_map(cp_of("CharUpperA"), b, True) for b in text) + b"\0")
    text = b"\xA1\xC0\xA8"
    e[("CharLowerBuffA", "A1C0A841,3")] = "3 " + hexs(
        bytes(case_map(cp_of("CharLowerBuffA"), b, False) for b in text) + b"A\0")
    text = b"\xB3\xF1b"
    e[("CharUpperBuffA", "B3F162,3")] = "3 " + hexs(
        bytes(case_map(cp_of("CharUpperBuffA"), b, True) for b in text) + b"\0")

    def oem_line(fn, src, forward, tail):
        a, o = ("cp1251", "cp866") if profile_data(fn) else (acp, oem)
        out = src.decode(a).encode(o) if forward else src.decode(o).encode(a)
        return ("-1 " if fn in bound else "1 ") + hexs(out + tail)

    e[("CharToOemA", "E9C4")] = oem_line("CharToOemA", b"\xE9\xC4", True, b"")
    e[("OemToCharA", "828E")] = oem_line("OemToCharA", b"\x82\x8E", False, b"")
    e[("CharToOemBuffA", "E9C4,2")] = oem_line("CharToOemBuffA", b"\xE9\xC4", True, b"\x7E")
    e[("OemToCharBuffA", "828E,2")] = oem_line("OemToCharBuffA", b"\x82\x8E", False, b"\x7E")

    # CompareStringA with 0x0423: the system reads the bytes in the locale's
    # code page (1251) and sorts by the Unicode collation, where io is ie
    # with a diaeresis (a secondary difference, so the second letter
    # decides) and short u is u with a breve. The profile's alphabet has io
    # as a letter of its own after ie, and short u after u.
    put("CompareStringA", "0423,0,B8E0,E5E1", "1", "3")
    put("CompareStringA", "0423,0,B8,E6", "1", "1")
    put("CompareStringA", "0423,0,A2,F3", "3", "3")
    put("CompareStringA", "0423,0,61,42", "1", "1")
    put("CompareStringA", "0423,0,616263,616263", "2", "2")
    put("CompareStringA", "0423,IGNORECASE,A2,A1", "2", "2")
    put("CompareStringA", "0423,IGNORECASE,616263,414243", "2", "2")

    # January: the system's Belarusian stand-alone month name is lower
    # case; the profile's is capitalised. Both in code page 1251.
    put("GetLocaleInfoA", "0423,SMONTHNAME1", "9 " + hexs("студзень".encode("cp1251") + b"\0"),
        "9 " + hexs("Студзень".encode("cp1251") + b"\0"))
    put("GetLocaleInfoA", "USER_DEFAULT,IDEFAULTANSICODEPAGE",
        "5 " + hexs(str(loc["acp"]).encode() + b"\0"), "0 ", "5 " + hexs(str(BE["acp"]).encode() + b"\0"))
    put("GetUserDefaultLangID", "", str(loc["langid"]), str(0x0423))
    put("GetSystemDefaultLangID", "", str(loc["langid"]), str(0x0423))

    st = b"\xD1\xF2".decode("cp1251").encode("utf-16-le")
    put("MultiByteToWideChar", "1251,D1F2", "2 " + hexs(st), "2 " + hexs(st))
    put("MultiByteToWideChar", "65001,61", "1", "0", "1")
    put("WideCharToMultiByte", "1251,0421 045E", "2 " + hexs("\u0421\u045E".encode("cp1251")),
        "2 " + hexs("\u0421\u045E".encode("cp1251")))
    u = _encode1(acp, "\u045E")
    put("WideCharToMultiByte", "0,045E", "1 3F used 1" if u is None else "1 %02X used 0" % u,
        "1 A2 used 0")

    for what, value in (("GetModuleFileNameA ends in .exe", "1"), ("lstrlenA(hello)", "5"),
                        ("CharNextA(ab)", "1"), ("GetTickCount() != 0", "1"),
                        ("lstrcmpA(a,b) < 0", "1"), ("CharUpperW(a)", "65"),
                        ("GetACP", str(cps["acp"])), ("GetOEMCP", str(cps["oemcp"]))):
        e[("sys", what)] = value
    e[("bound", "morvane.dll loaded")] = "1" if bound or nls else "0"
    e[("bound", "morvane-nls.dll loaded")] = "1" if nls else "0"
    return e


def expect_acp_host(locale, bound, nls=frozenset(), manifest=False):
    """host_acp.exe's lines: {(function, arguments): result}. The host
    converts with the numbers GetACP and GetOEMCP gave it; with `manifest`
    the system works in be-BY's code pages."""
    loc = process_code_pages(locale, manifest)
    acp_number = BE["acp"] if "GetACP" in nls else loc["acp"]
    oem_number = BE["oemcp"] if "GetOEMCP" in nls else loc["oemcp"]
    e = {("sys", "GetACP"): str(acp_number), ("sys", "GetOEMCP"): str(oem_number)}
    codecs = {1252: "cp1252", 1251: "cp1251", 437: "cp437", 866: "cp866"}

    def accepts(fn, cp):
        return cp in (0, 1251) if fn in bound else True

    def codec(fn, cp):
        if fn in bound:
            return "cp1251"
        if fn in nls:
            # 0 and 1251 are morvane.dll's code page; others the system's.
            return "cp1251" if cp in (0, 1251) else codecs[cp]
        return loc["ansi"] if cp == 0 else codecs[cp]

    for what, cp, text in (("acp", acp_number, b"\xD1\xF2\xE0 abc"),
                           ("oemcp", oem_number, b"\x82\x8E xyz"),
                           ("0", 0, b"\xE9\xC4")):
        fn = "MultiByteToWideChar"
        if accepts(fn, cp):
            wide = text.decode(codec(fn, cp)) + "\0"
            e[(fn, what)] = "%d %s" % (len(wide), hexs(wide.encode("utf-16-le")))
        else:
            wide = None
            e[(fn, what)] = "0 "
        fn = "WideCharToMultiByte"
        if wide is None:
            back = None
            e[(fn, what)] = "-1 "
        elif accepts(fn, cp):
            back = wide.encode(codec(fn, cp), errors="replace")
            e[(fn, what)] = "%d %s" % (len(back), hexs(back))
        else:
            back = None
            e[(fn, what)] = "0 "
        e[("roundtrip", what)] = "1" if back == text + b"\0" else "0"
    fn = "IsCharAlphaA"
    e[(fn, "E0")] = "-1" if fn in bound else "1"
    fn = "CharUpperA"
    e[(fn, "char B8")] = str(case_map("cp1251" if fn in bound else loc["ansi"], 0xB8, True))
    e[("bound", "morvane.dll loaded")] = "1" if bound or nls else "0"
    e[("bound", "morvane-nls.dll loaded")] = "1" if nls else "0"
    return e


def parse_lines(text):
    out = {}
    order = []
    for line in text.splitlines():
        line = line.rstrip("\r")
        parts = line.split("|", 2)
        if len(parts) != 3:
            out[("?", line)] = None
            order.append(("?", line))
            continue
        out[(parts[0], parts[1])] = parts[2]
        order.append((parts[0], parts[1]))
    return out, order


def check_run(chk, env, exe, locale, expected, what):
    """Runs exe and compares every printed line with the expected answers."""
    code, out, err = env.run_program(exe, locale)
    got, order = parse_lines(out)
    chk.ok(code == 0, "%s [%s] exits with 0" % (what, locale), "exit %d, stderr %r" % (code, err[-400:]))
    wrong = []
    for key in order:
        if key not in expected:
            wrong.append("unexpected line %r" % "|".join(key))
        elif got[key] != expected[key]:
            wrong.append("%s|%s: got %r, want %r" % (key[0], key[1], got[key], expected[key]))
    for key in expected:
        if key not in got:
            wrong.append("missing line %s|%s" % key)
    chk.ok(not wrong, "%s [%s]: %d lines as expected" % (what, locale, len(expected)),
           "\n       " + "\n       ".join(wrong))
    return out


# ---- the image after binding ---------------------------------------------------

def import_slots(pe):
    """{IAT slot RVA: (normalised DLL name, function name or #ordinal)} of the
    regular import descriptors."""
    slots = {}
    base = pe.OPTIONAL_HEADER.ImageBase
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        for imp in entry.imports:
            key = imp.name.decode() if imp.name is not None else "#%d" % imp.ordinal
            slots[imp.address - base] = (norm_dll(entry.dll), key)
    return slots


def rebindable(pe, options=None):
    """The imports the contract says a binding moves, as a targets() map:
    imported by name from kernel32/user32 through a regular descriptor,
    filtered by the options. By default the seventeen and the companion's
    names; with --profile-only ("profile_only") the seventeen, and the
    conversions stay when a code page query is imported, unless forced."""
    options = options or {}
    profile_only = options.get("profile_only", False)
    names = {key for dll, key in import_slots(pe).values() if dll in ("kernel32", "user32", "gdi32")}
    found = names & (set(SEVENTEEN) if profile_only else set(SEVENTEEN) | set(COMPANION) | UI)
    if "only" in options:
        return targets(found & set(options["only"]), profile_only)
    if "except" in options:
        found -= set(options["except"])
    if profile_only and names & CODE_PAGE_QUERIES and not options.get("conversions"):
        found -= CONVERSIONS
    return targets(found, profile_only)


def _align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


ACTIVE_CODE_PAGE = (b'<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">'
                    b'be-BY</activeCodePage>')


def resource_leaves(pe):
    """(type, name, language) -> (RVA, size, code page) of every resource,
    as pefile reads the resource directory; keys are IDs or strings."""
    leaves = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return leaves

    def key(entry):
        return str(entry.name) if entry.name is not None else entry.id
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                leaves[(key(t), key(n), key(lang))] = (d.OffsetToData, d.Size, d.CodePage)
    return leaves


def check_manifest(chk, env, output, before, after, what):
    """A program bound by default has process manifests (RT_MANIFEST, ID 1)
    holding activeCodePage be-BY, in a resource directory in .mvbind whose
    other resources keep their data; a DLL or a --profile-only binding keeps
    the resource directory as it was."""
    is_dll = bool(after.FILE_HEADER.Characteristics & 0x2000)
    expect = sets_code_page(env, output)
    old_dir, new_dir = before.OPTIONAL_HEADER.DATA_DIRECTORY[2], after.OPTIONAL_HEADER.DATA_DIRECTORY[2]
    if not expect:
        chk.ok((old_dir.VirtualAddress, old_dir.Size) == (new_dir.VirtualAddress, new_dir.Size),
               "%s: the resource directory is left as it was (%s)"
               % (what, "a DLL" if is_dll else "--profile-only or --no-manifest"))
        return
    last = after.sections[-1]
    old, new = resource_leaves(before), resource_leaves(after)
    manifests = {k: v for k, v in new.items() if k[0] == 24 and k[1] == 1}
    texts = [after.get_data(rva, size) for rva, size, _ in manifests.values()]
    chk.ok(last.VirtualAddress <= new_dir.VirtualAddress < last.VirtualAddress + last.Misc_VirtualSize
           and manifests and all(ACTIVE_CODE_PAGE in t for t in texts),
           "%s: pefile reads a process manifest with activeCodePage be-BY from a resource directory in .mvbind"
           % what, "%d manifests, directory at %#x" % (len(manifests), new_dir.VirtualAddress))
    lost = [k for k, v in old.items() if not (k[0] == 24 and k[1] == 1) and new.get(k) != v]
    chk.ok(not lost and set(old) <= set(new), "%s: every other resource keeps its data (%d)" % (what, len(old)),
           repr(lost[:5]))


def check_structure(chk, env, original, output, moved, what, unbinds=False):
    """The bound file against its original, read with pefile and objdump;
    `moved` is a targets() map."""
    before = pefile.PE(original)
    after = pefile.PE(output)
    oh, nh = before.OPTIONAL_HEADER, after.OPTIONAL_HEADER
    check_manifest(chk, env, output, before, after, what)

    old, new = import_slots(before), import_slots(after)
    wrong = []
    for slot, (dll, name) in sorted(old.items()):
        want = (moved[name], name) if dll in ("kernel32", "user32", "gdi32") and name in moved else (dll, name)
        if new.get(slot) != want:
            wrong.append("slot %#x: %r, want %r" % (slot, new.get(slot), want))
    for slot in sorted(set(new) - set(old)):
        wrong.append("new slot %#x: %r" % (slot, new[slot]))
    chk.ok(not wrong, "%s: %d functions from morvane.dll and %d from morvane-nls.dll, every other import in its slot"
           % ((what,) + tuple(len(x) for x in split(moved))), "; ".join(wrong[:12]))

    n = before.FILE_HEADER.NumberOfSections
    secs = after.sections
    chk.ok(after.FILE_HEADER.NumberOfSections == n + 1 and secs[-1].Name.rstrip(b"\0") == b".mvbind",
           "%s: one section .mvbind added at the end" % what,
           "%d sections, last %r" % (after.FILE_HEADER.NumberOfSections, secs[-1].Name))
    chk.ok(all(a.__pack__() == b.__pack__() for a, b in zip(before.sections, secs)),
           "%s: the original section headers are unchanged" % what)
    sa, fa = nh.SectionAlignment, nh.FileAlignment
    last = secs[-1]
    prev_end = max(s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData) for s in secs[:-1])
    layout = (sa == oh.SectionAlignment and fa == oh.FileAlignment
              and last.VirtualAddress == _align(prev_end, sa)
              and last.PointerToRawData % fa == 0 and last.SizeOfRawData % fa == 0
              and last.SizeOfRawData >= last.Misc_VirtualSize > 0
              and nh.SizeOfImage == _align(last.VirtualAddress + last.Misc_VirtualSize, sa)
              and nh.SizeOfHeaders == oh.SizeOfHeaders
              and fixtures.section_table_end(after) <= nh.SizeOfHeaders)
    chk.ok(layout, "%s: alignments, SizeOfImage, SizeOfHeaders and the new section's place" % what,
           "VA %#x raw %#x+%#x vsize %#x SizeOfImage %#x headers %#x" % (
               last.VirtualAddress, last.PointerToRawData, last.SizeOfRawData, last.Misc_VirtualSize,
               nh.SizeOfImage, nh.SizeOfHeaders))
    init_ok = (last.Characteristics & 0x40) and nh.SizeOfInitializedData in (
        oh.SizeOfInitializedData + last.SizeOfRawData,
        sum(s.SizeOfRawData for s in secs if s.Characteristics & 0x40))
    chk.ok(bool(init_ok), "%s: SizeOfInitializedData counts the new section" % what,
           "%#x before, %#x after, section %#x" % (oh.SizeOfInitializedData, nh.SizeOfInitializedData,
                                                  last.SizeOfRawData))
    imp = nh.DATA_DIRECTORY[1]
    chk.ok(last.VirtualAddress <= imp.VirtualAddress
           and imp.VirtualAddress + imp.Size <= last.VirtualAddress + last.Misc_VirtualSize,
           "%s: the import directory lies in the new section" % what)
    iat = nh.DATA_DIRECTORY[12]
    if oh.DATA_DIRECTORY[12].Size:
        outside = [hex(s) for s in new if not iat.VirtualAddress <= s < iat.VirtualAddress + iat.Size]
        chk.ok(iat.VirtualAddress == oh.DATA_DIRECTORY[12].VirtualAddress and not outside,
               "%s: the IAT directory holds every slot" % what, "outside: %s" % outside[:8])
    else:
        # Linkers that write no IAT directory (MSVC's for NSIS): none added.
        chk.ok(iat.VirtualAddress == 0 and iat.Size == 0, "%s: no IAT directory, as before" % what)
    if oh.CheckSum:
        chk.ok(nh.CheckSum == after.generate_checksum(), "%s: checksum recomputed" % what,
               "%#x, want %#x" % (nh.CheckSum, after.generate_checksum()))
    else:
        chk.ok(nh.CheckSum == 0, "%s: a zero checksum stays zero" % what)
    with open(original, "rb") as f:
        orig_bytes = f.read()
    with open(output, "rb") as f:
        out_bytes = f.read()
    # The original sections keep their bytes; only IAT slots may change
    # (a binder may point them at its copies of the name entries).
    changed = []
    if oh.DATA_DIRECTORY[12].Size:
        iat_range = range(oh.DATA_DIRECTORY[12].VirtualAddress,
                          oh.DATA_DIRECTORY[12].VirtualAddress + oh.DATA_DIRECTORY[12].Size)
    else:
        iat_range = {slot + k for slot in old for k in range(4)}
    for s in before.sections:
        a = orig_bytes[s.PointerToRawData:s.PointerToRawData + s.SizeOfRawData]
        b = out_bytes[s.PointerToRawData:s.PointerToRawData + s.SizeOfRawData]
        if a != b:
            diffs = [s.VirtualAddress + i for i in range(len(a)) if a[i] != b[i]]
            outside_iat = [d for d in diffs if d not in iat_range]
            if outside_iat:
                changed.append("%s (%d bytes outside the IAT, first at %#x)"
                               % (s.Name.rstrip(b"\0").decode(), len(outside_iat), outside_iat[0]))
    chk.ok(not changed, "%s: the original sections' bytes are unchanged but for IAT slots" % what,
           ", ".join(changed))
    # Before loading, each IAT slot holds what its lookup table holds: a
    # name entry's RVA, or the ordinal flag and number.
    base = nh.ImageBase
    bad = []
    for e in after.DIRECTORY_ENTRY_IMPORT:
        for i in e.imports:
            slot = struct.unpack_from("<I", out_bytes, after.get_offset_from_rva(i.address - base))[0]
            want = i.hint_name_table_rva if i.name is not None else (0x80000000 | i.ordinal)
            if slot != want:
                bad.append("%s!%s %#x, want %#x" % (e.dll.decode(), i.name, slot, want))
    chk.ok(not bad, "%s: every IAT slot holds its lookup entry" % what, "; ".join(bad[:6]))
    if unbinds:
        bound_dir = nh.DATA_DIRECTORY[11]
        stamps = [(e.dll, e.struct.TimeDateStamp, e.struct.ForwarderChain)
                  for e in after.DIRECTORY_ENTRY_IMPORT]
        chk.ok(bound_dir.VirtualAddress == 0 and bound_dir.Size == 0,
               "%s: the bound-import directory is cleared" % what)
        chk.ok(all(t == 0 and fc in (0, 0xFFFFFFFF) for _, t, fc in stamps),
               "%s: no descriptor is stamped as bound" % what, repr(stamps))

    # objdump reads names from the section holding the import directory.
    dump = subprocess.run([env.cfg["objdump"], "-p", output], capture_output=True, text=True).stdout
    blocks = dump.split("DLL Name: ")[1:]
    listed = {}
    for block in blocks:
        lines = block.splitlines()
        dll = norm_dll(lines[0].strip()) if lines else ""
        if dll in ("morvane", "morvane-nls", "morvane-ui"):
            # "vma:  Hint/Ord Member-Name Bound-To", then one line per
            # function up to the blank line that ends the DLL's block.
            for line in lines[2:]:
                parts = line.split()
                if not parts:
                    break
                if len(parts) >= 3:
                    listed[parts[2]] = dll
    chk.ok(listed == moved, "%s: objdump -p lists the moved names under the kit's DLLs" % what,
           "objdump: %s" % sorted(listed.items()))


def check_refusal(chk, env, args, output, what, contains=None, windows=False):
    """Exit 1, exactly one error line, no file written or left behind."""
    before = snapshot(env.work)
    code, out, err = env.tool(args, windows=windows)
    lines = stderr_lines(err)
    chk.ok(code == 1, "%s: exit 1" % what, "exit %d, stderr %r" % (code, err[-300:]))
    chk.ok(len(lines) == 1 and lines[0].startswith(ERROR), "%s: one line %r" % (what, ERROR.strip()),
           repr(lines))
    if contains and lines:
        chk.ok(contains in lines[0].lower(), "%s: the message says %r" % (what, contains), lines[0])
    chk.ok(output is None or not os.path.exists(os.path.join(env.work, output)),
           "%s: no output file" % what)
    chk.ok(snapshot(env.work) == before, "%s: the folder is unchanged (no temporary file)" % what,
           "new: %s" % sorted(set(snapshot(env.work)) - set(before)))


def check_usage(chk, env, args, what):
    before = snapshot(env.work)
    code, out, err = env.tool(args)
    chk.ok(code == 2, "%s: exit 2" % what, "exit %d" % code)
    chk.ok(b"--help" in err, "%s: the hint names --help" % what, repr(err[-200:]))
    chk.ok(snapshot(env.work) == before, "%s: nothing written" % what)


def bind_ok(chk, env, args, what):
    """A binding that must succeed: exit 0, stderr only warnings and notes.
    The options are kept by output file, for what the bound file must do."""
    code, out, err = env.tool(args)
    target = args[args.index("-o") + 1] if "-o" in args else args[-1]
    env.bound_args[os.path.abspath(os.path.join(env.work, target))] = list(args)
    lines = stderr_lines(err)
    chk.ok(code == 0, "%s: exit 0" % what, "exit %d, stderr %r" % (code, lines))
    bad = [l for l in lines if not (l.startswith(WARNING) or l.startswith(NOTE))]
    chk.ok(not bad, "%s: stderr holds only warnings and notes" % what, repr(bad))
    return out.decode("utf-8", "replace"), lines


def check_undo(chk, env, bound, original, what):
    name = os.path.basename(bound) + ".undone"
    code, out, err = env.tool(["--undo", os.path.basename(bound), "-o", name])
    chk.ok(code == 0, "%s: --undo exits with 0" % what, repr(stderr_lines(err)))
    path = os.path.join(env.work, name)
    with open(original, "rb") as f:
        want = f.read()
    got = open(path, "rb").read() if os.path.exists(path) else b""
    chk.ok(got == want, "%s: --undo gives back the original byte for byte" % what,
           "%d bytes, want %d" % (len(got), len(want)))


# ---- groups ------------------------------------------------------------------------

def check_nls_built(chk, env):
    return chk.ok(bool(env.cfg.get("nls_dll")) and os.path.isfile(env.cfg["nls_dll"]),
                  "morvane-nls.dll is built (the target morvane_nls), for the default bindings",
                  repr(env.cfg.get("nls_dll")))


def sets_code_page(env, path):
    """Whether the binding that wrote `path` gave the program's manifest
    activeCodePage be-BY: a program bound without --profile-only or
    --no-manifest."""
    args = env.bound_args.get(os.path.abspath(path))
    if args is None:
        raise fixtures.FixtureError("no binding recorded for %s" % path)
    pe = pefile.PE(path, fast_load=True)
    return not (pe.FILE_HEADER.Characteristics & 0x2000) and "--profile-only" not in args \
        and "--no-manifest" not in args


def check_bound_runs(chk, env, exe, moved, expect, what):
    """Runs a bound program under both locales against the answers for its
    targets() map."""
    bound, nls = split(moved)
    manifest = sets_code_page(env, exe)
    for loc in LOCALES:
        check_run(chk, env, exe, loc, expect(loc, bound, nls, manifest=manifest), what)


def check_missing_companion(chk, env, exe, what):
    """A program bound to morvane-nls.dll, started without it: the loader
    refuses it with its own message before any of its code runs."""
    folder = os.path.join(env.work, "without-nls")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copyfile(exe, os.path.join(folder, os.path.basename(exe)))
    shutil.copyfile(env.cfg["dll"], os.path.join(folder, "morvane.dll"))
    wine_env = env.wine_env("C")
    wine_env["WINEDEBUG"] = "err+module"
    r = subprocess.run([env.cfg["wine_run"], os.path.basename(exe)], cwd=folder, env=wine_env,
                       capture_output=True, timeout=120)
    err = r.stderr.decode("latin-1")
    chk.ok(r.returncode != 0 and r.stdout == b"",
           "%s without morvane-nls.dll: does not start, prints nothing" % what,
           "exit %d, stdout %r" % (r.returncode, r.stdout[:200]))
    chk.ok("Library morvane-nls.dll" in err and "not found" in err and "c0000135" in err,
           "%s without morvane-nls.dll: the loader names it (STATUS_DLL_NOT_FOUND)" % what, err[-400:])


def group_profile(env, chk):
    host = env.copy(env.cfg["host_profile"], "host.exe")
    check_nls_built(chk, env)
    env.place_dll()
    pe = pefile.PE(host)
    imported = {k for d, k in import_slots(pe).values() if d in ("kernel32", "user32")}
    chk.ok(set(SEVENTEEN) <= imported and not imported & CODE_PAGE_QUERIES,
           "host.exe imports all seventeen and no code page query")
    chk.ok({"lstrcmpA", "lstrcmpiA"} <= imported, "host.exe imports lstrcmpA and lstrcmpiA (the companion's)")

    for loc in LOCALES:
        check_run(chk, env, host, loc, expect_profile_host(loc, set()), "host.exe before binding")

    default = rebindable(pe)
    # Everything bound goes to the companion, the seventeen included; the
    # host's runtime also imports GetProcAddress, IsDBCSLeadByteEx, CharNextA.
    chk.ok(split(default)[1] == set(SEVENTEEN) | {"lstrcmpA", "lstrcmpiA", "GetProcAddress", "IsDBCSLeadByteEx",
                                                   "CharNextA"} and not split(default)[0],
           "the default binding should move the host's 22 bound names to morvane-nls.dll and none to morvane.dll",
           repr(sorted(default.items())))

    before = snapshot(env.work)
    code, out, err = env.tool(["--list", "host.exe"])
    text = out.decode("utf-8", "replace")
    chk.ok(code == 0 and snapshot(env.work) == before, "--list: exit 0, nothing written", repr(err))
    missing = sorted(n for n in imported if n not in text)
    chk.ok(not missing, "--list names every kernel32/user32 import", "missing %s" % missing)
    wrong = [n for n, dll in default.items() if not any(
        l.split()[1:2] == [n] and l.endswith("-> %s.dll" % dll) for l in text.splitlines())]
    chk.ok(not wrong, "--list shows each moved import's target DLL", "wrong: %s" % wrong)

    code, out, err = env.tool(["--dry-run", "host.exe"])
    text = out.decode("utf-8", "replace")
    chk.ok(code == 0 and snapshot(env.work) == before, "--dry-run: exit 0, nothing written", repr(err))
    wrong = [n for n, dll in default.items() if "!%s -> %s.dll\n" % (n, dll) not in text]
    chk.ok(not wrong, "--dry-run names each moved import with its target DLL", "wrong: %s" % wrong)

    digest = sha(host)
    text, lines = bind_ok(chk, env, ["host.exe", "-o", "bound.exe"], "default binding")
    chk.ok(sha(host) == digest, "default binding: the input is unchanged")
    chk.ok(set(snapshot(env.work)) == set(before) | {"bound.exe"},
           "default binding: only bound.exe is added", repr(sorted(snapshot(env.work))))
    chk.ok("put morvane.dll and morvane-nls.dll beside bound.exe, in the program's folder" in text,
           "default binding: stdout says both DLLs go in the program's folder", text[-300:])
    warnings = [l for l in lines if l.startswith(WARNING)]
    chk.ok(not [l for l in lines if l.startswith(NOTE)], "default binding: no note (no conversions rule)")
    chk.ok(not any("accepts only code pages" in l or "LOCALE_USER_DEFAULT" in l for l in warnings),
           "default binding: no warning about morvane.dll's conversions or locale data", repr(warnings))
    for name, why in (("CharUpperW", "functions kept with the system"),):
        chk.ok(any(name in l and "keep answering from the system" in l for l in warnings),
               "default binding: a warning names %s (%s)" % (name, why), repr(warnings))
    chk.ok(not any("IsDBCSLeadByteEx" in l for l in warnings),
           "default binding: no warning names IsDBCSLeadByteEx (the companion answers it)", repr(warnings))
    machine = [l for l in warnings if "machine's ANSI code page" in l]
    chk.ok(len(machine) == 1 and "GetModuleFileNameA" in machine[0],
           "default binding: one warning names GetModuleFileNameA (text in the machine's code page)", repr(warnings))
    chk.ok(not any("after its last section" in l for l in warnings),
           "default binding: no appended-data warning (the linker's symbol table is no overlay)", repr(warnings))
    bound = os.path.join(env.work, "bound.exe")
    check_structure(chk, env, host, bound, default, "default binding")
    check_bound_runs(chk, env, bound, default, expect_profile_host, "bound.exe")
    check_missing_companion(chk, env, bound, "bound.exe")

    # --profile-only: the seventeen, all from morvane.dll, as before the
    # companion existed (host.exe imports no code page query).
    profile = rebindable(pe, {"profile_only": True})
    text, lines = bind_ok(chk, env, ["--profile-only", "host.exe", "-o", "profile.exe"], "--profile-only")
    warnings = [l for l in lines if l.startswith(WARNING)]
    for name, why in (("MultiByteToWideChar", "the conversions are moved"),
                      ("GetLocaleInfoA", "GetLocaleInfoA answers only Belarusian locales"),
                      ("lstrcmpA", "functions kept with the system"),
                      ("lstrcmpiA", "functions kept with the system")):
        chk.ok(any(name in l for l in warnings), "--profile-only: a warning names %s (%s)" % (name, why),
               repr(warnings))
    chk.ok("put morvane.dll beside profile.exe" in text and "morvane-nls" not in text,
           "--profile-only: stdout names morvane.dll alone", text[-300:])
    check_structure(chk, env, host, os.path.join(env.work, "profile.exe"), profile, "--profile-only")
    check_bound_runs(chk, env, os.path.join(env.work, "profile.exe"), profile, expect_profile_host, "profile.exe")

    only = ["IsCharAlphaA", "GetLocaleInfoA", "MultiByteToWideChar", "lstrcmpiA"]
    bind_ok(chk, env, ["--only", ",".join(only), "host.exe", "-o", "only.exe"], "--only with companion names")
    moved = rebindable(pe, {"only": only})
    chk.ok(len(moved) == 4, "--only: pefile finds the four names")
    check_structure(chk, env, host, os.path.join(env.work, "only.exe"), moved, "--only")
    check_bound_runs(chk, env, os.path.join(env.work, "only.exe"), moved, expect_profile_host,
                     "only.exe (%s)" % ",".join(only))

    excluded = ["CompareStringA", "CharToOemA", "WideCharToMultiByte", "lstrcmpA"]
    bind_ok(chk, env, ["--except", ",".join(excluded), "host.exe", "-o", "except.exe"], "--except with companion names")
    moved = rebindable(pe, {"except": excluded})
    chk.ok(not set(moved) & set(excluded) and len(moved) == len(default) - 4, "--except: pefile leaves the four")
    check_structure(chk, env, host, os.path.join(env.work, "except.exe"), moved, "--except")
    check_bound_runs(chk, env, os.path.join(env.work, "except.exe"), moved, expect_profile_host,
                     "except.exe (all but %s)" % ",".join(excluded))

    for name in ("bound.exe", "profile.exe", "only.exe", "except.exe"):
        check_undo(chk, env, os.path.join(env.work, name), host, name)

    # Data appended after the last section (and after the symbol table):
    # refused by default with one line, bound with --allow-appended-data
    # and a warning.
    with open(host, "rb") as f:
        payload = f.read() + b"PAYLOAD"
    with open(os.path.join(env.work, "payload.exe"), "wb") as f:
        f.write(payload)
    check_refusal(chk, env, ["payload.exe", "-o", "payload.bound.exe"], "payload.bound.exe",
                  "7 bytes appended", "7 bytes after its last section")
    code, out, err = env.tool(["--dry-run", "--allow-appended-data", "payload.exe"])
    overlay = [l for l in stderr_lines(err) if l.startswith(WARNING) and "after its last section" in l]
    chk.ok(code == 0 and len(overlay) == 1 and "holds 7 bytes after its last section" in overlay[0],
           "--dry-run --allow-appended-data of a file with 7 bytes appended: one warning names them",
           repr(stderr_lines(err)))
    os.remove(os.path.join(env.work, "payload.exe"))

    env.copy(host, "inplace.exe")
    bind_ok(chk, env, ["--in-place", "inplace.exe"], "--in-place")
    chk.ok(os.path.exists(os.path.join(env.work, "inplace.exe.bak"))
           and sha(os.path.join(env.work, "inplace.exe.bak")) == digest,
           "--in-place keeps the original as inplace.exe.bak")
    chk.ok(sha(os.path.join(env.work, "inplace.exe")) == sha(bound),
           "--in-place writes the same bytes as -o")

    check_refusal(chk, env, ["bound.exe", "-o", "again.exe"], "again.exe", "binding twice", "already")
    check_refusal(chk, env, ["--in-place", "bound.exe"], None, "binding twice in place", "already")

    check_usage(chk, env, [], "no arguments")
    check_usage(chk, env, ["--frobnicate", "host.exe", "-o", "x.exe"], "unknown option")
    check_usage(chk, env, ["host.exe", "-o", "host.exe"], "OUTPUT == INPUT")
    check_usage(chk, env, ["--only", "CharUpperW", "host.exe", "-o", "x.exe"], "--only with a name of neither DLL")
    check_usage(chk, env, ["--except", "lstrlenA", "host.exe", "-o", "x.exe"], "--except with a name of neither DLL")
    check_usage(chk, env, ["--profile-only", "--only", "lstrcmpiA", "host.exe", "-o", "x.exe"],
                "--profile-only --only with a companion name")
    check_usage(chk, env, ["--conversions", "host.exe", "-o", "x.exe"], "--conversions without --profile-only")
    # Without -o: bound in place, the original kept in the backup folder
    # beside it, the DLLs it needs copied there; --undo without -o gives
    # back every byte and the folder as it was.
    alone = os.path.join(env.work, "alone")
    os.makedirs(alone)
    shutil.copyfile(env.cfg["host_profile"], os.path.join(alone, "host.exe"))
    before = snapshot(alone)
    code, out, err = env.tool([os.path.join("alone", "host.exe")])
    backup = os.path.join(alone, "morvane-bind-backup")
    chk.ok(code == 0 and sha(os.path.join(alone, "host.exe")) != before["host.exe"]
           and sha(os.path.join(backup, "originals", "host.exe")) == before["host.exe"]
           and os.path.isfile(os.path.join(backup, "record.txt")),
           "host.exe without -o: bound in place, its original in morvane-bind-backup", "exit %d %r" % (code, err))
    for dll, src in (("morvane.dll", env.cfg["dll"]), ("morvane-nls.dll", env.cfg["nls_dll"])):
        chk.ok(os.path.isfile(os.path.join(alone, dll)) and sha(os.path.join(alone, dll)) == sha(src),
               "host.exe without -o: %s copied beside it" % dll)
    chk.ok(b"morvane.dll" in out and b"morvane-nls.dll" in out, "host.exe without -o: the output names both DLLs",
           out.decode("utf-8", "replace"))
    code, out, err = env.tool(["--undo", os.path.join("alone", "host.exe")])
    chk.ok(code == 0 and snapshot(alone) == before and sorted(os.listdir(alone)) == ["host.exe"],
           "--undo host.exe without -o: every byte back, the DLLs and the backup folder gone",
           "exit %d %r %r" % (code, sorted(os.listdir(alone)), err))
    code, out, err = env.tool(["--help"])
    chk.ok(code == 0 and b"--only" in out and b"--undo" in out and b"--profile-only" in out,
           "--help: exit 0, names the options")


def group_acp(env, chk):
    host = env.copy(env.cfg["host_acp"], "acp.exe")
    check_nls_built(chk, env)
    env.place_dll()
    pe = pefile.PE(host)
    chk.ok({"GetACP", "GetOEMCP"} <= {k for _, k in import_slots(pe).values()},
           "acp.exe imports GetACP and GetOEMCP")
    for loc in LOCALES:
        check_run(chk, env, host, loc, expect_acp_host(loc, set()), "acp.exe before binding")

    # By default the code page numbers and the conversions come from
    # morvane-nls.dll: 1251 and 866 on any machine, each converted right.
    moved = rebindable(pe)
    chk.ok({"GetACP", "GetOEMCP"} | CONVERSIONS <= split(moved)[1] and not split(moved)[0],
           "the default binding should move GetACP, GetOEMCP and the conversions to morvane-nls.dll",
           repr(sorted(moved.items())))
    text, lines = bind_ok(chk, env, ["acp.exe", "-o", "bound.exe"], "default binding")
    chk.ok(not [l for l in lines if l.startswith(NOTE)], "default binding: no note (no conversions rule)",
           repr(lines))
    bound = os.path.join(env.work, "bound.exe")
    check_structure(chk, env, host, bound, moved, "default binding")
    check_bound_runs(chk, env, bound, moved, expect_acp_host, "bound.exe (both DLLs)")
    check_missing_companion(chk, env, bound, "acp bound.exe")
    check_undo(chk, env, bound, host, "bound.exe")

    # --profile-only: the conversions rule keeps them with the system.
    profile = rebindable(pe, {"profile_only": True})
    chk.ok(not set(profile) & CONVERSIONS and {"IsCharAlphaA", "CharUpperA"} <= set(profile),
           "--profile-only should move the character functions, not the conversions")
    text, lines = bind_ok(chk, env, ["--profile-only", "acp.exe", "-o", "profile.exe"], "--profile-only")
    notes = [l for l in lines if l.startswith(NOTE)]
    chk.ok(len(notes) == 1 and ("--conversions" in notes[0] or "--only" in notes[0]),
           "--profile-only: one note naming --conversions or --only", repr(lines))
    out = os.path.join(env.work, "profile.exe")
    check_structure(chk, env, host, out, profile, "--profile-only")
    check_bound_runs(chk, env, out, profile, expect_acp_host, "profile.exe (conversions kept)")
    check_undo(chk, env, out, host, "profile.exe")

    forced = rebindable(pe, {"profile_only": True, "conversions": True})
    text, lines = bind_ok(chk, env, ["--profile-only", "--conversions", "acp.exe", "-o", "conv.exe"],
                          "--profile-only --conversions")
    chk.ok(not [l for l in lines if l.startswith(NOTE)], "--conversions: no note")
    chk.ok(any("MultiByteToWideChar" in l for l in lines if l.startswith(WARNING)),
           "--conversions: a warning says the conversions are moved", repr(lines))
    conv = os.path.join(env.work, "conv.exe")
    check_structure(chk, env, host, conv, forced, "--conversions")
    check_bound_runs(chk, env, conv, forced, expect_acp_host, "conv.exe (conversions moved)")

    only = {"MultiByteToWideChar", "IsCharAlphaA"}
    bind_ok(chk, env, ["--profile-only", "--only", ",".join(sorted(only)), "acp.exe", "-o", "only.exe"],
            "--profile-only --only")
    moved = targets(only, True)
    check_structure(chk, env, host, os.path.join(env.work, "only.exe"), moved, "--only")
    check_bound_runs(chk, env, os.path.join(env.work, "only.exe"), moved, expect_acp_host,
                     "only.exe (MultiByteToWideChar forced)")
    check_undo(chk, env, conv, host, "conv.exe")

    # --only with the companion's names: GetACP alone moves, the host then
    # converts with 1251 through the system's functions.
    only = {"GetACP", "IsCharAlphaA"}
    bind_ok(chk, env, ["--only", ",".join(sorted(only)), "acp.exe", "-o", "only-nls.exe"], "--only GetACP")
    moved = targets(only)
    check_structure(chk, env, host, os.path.join(env.work, "only-nls.exe"), moved, "--only GetACP")
    check_bound_runs(chk, env, os.path.join(env.work, "only-nls.exe"), moved, expect_acp_host,
                     "only-nls.exe (GetACP from morvane-nls.dll)")
    check_undo(chk, env, os.path.join(env.work, "only-nls.exe"), host, "only-nls.exe")


def group_layouts(env, chk):
    cfg = env.cfg
    check_nls_built(chk, env)
    env.place_dll()
    plain = env.copy(cfg["host_profile"], "plain.exe")
    w = env.work
    made = {}
    try:
        made["oft0"] = fixtures.make_oft0(plain, os.path.join(w, "oft0.exe"))
        made["bound"] = fixtures.make_bound(plain, os.path.join(w, "bound.exe"), 80)
        made["bound_tight"] = fixtures.make_bound(plain, os.path.join(w, "bound_tight.exe"), 0)
        made["twice"] = fixtures.make_twice(cfg, w)
        made["delay"] = fixtures.make_delay(cfg, w)
        made["ordinal"], ordinal = fixtures.make_ordinal(cfg, w)
        made["checksum0"] = fixtures.make_checksum0(plain, os.path.join(w, "checksum0.exe"))
        made["noroom"] = fixtures.make_noroom(plain, os.path.join(w, "noroom.exe"))
        signed, cert = fixtures.make_signed(plain, os.path.join(w, "signed.exe"))
        fixtures.make_dotnet(plain, os.path.join(w, "dotnet.exe"))
        fixtures.make_pe32plus(plain, os.path.join(w, "pe32plus.exe"))
        malformed = fixtures.make_malformed(plain, w)
    except fixtures.FixtureError as e:
        chk.ok(False, "fixtures", str(e))
        return
    env.copy(cfg["host_none"], "none.exe")
    for f in os.listdir(w):
        if f.endswith((".a", ".def")):
            os.remove(os.path.join(w, f))
    chk.ok(pefile.PE(plain).OPTIONAL_HEADER.CheckSum != 0, "the linker wrote a checksum into plain.exe")

    # Every runnable fixture first runs as it is, with the system's answers.
    for name in ("oft0", "bound", "bound_tight", "twice", "delay", "ordinal", "noroom"):
        check_run(chk, env, made[name], "C", expect_profile_host("C", set()), "%s.exe before binding" % name)

    # Layouts that bind: (fixture, names that must move, must a warning
    # name them, words a warning must hold). The hosts import the seventeen,
    # lstrcmpA, lstrcmpiA, GetProcAddress, IsDBCSLeadByteEx and CharNextA.
    every = set(SEVENTEEN) | {"lstrcmpA", "lstrcmpiA", "GetProcAddress", "IsDBCSLeadByteEx", "CharNextA"}
    cases = [
        ("oft0", every, None),
        ("bound", every, None),
        ("bound_tight", every, None),
        ("twice", every, None),
        ("checksum0", every, None),
        ("delay", every - {"CharUpperA", "IsCharUpperA"}, ["delay", "CharUpperA", "IsCharUpperA"]),
        ("ordinal", every - {"IsCharLowerA"}, ["ordinal", str(ordinal)]),
    ]
    for name, names, warn_words in cases:
        src = made[name]
        out_name = name + ".bound.exe"
        moved = targets(names)
        chk.ok(rebindable(pefile.PE(src)) == moved, "%s: pefile finds the names to move" % name)
        text, lines = bind_ok(chk, env, [os.path.basename(src), "-o", out_name], "%s binding" % name)
        out = os.path.join(w, out_name)
        if not os.path.exists(out):
            continue
        warnings = [l for l in lines if l.startswith(WARNING)]
        if warn_words:
            first = warn_words[0]
            hits = [l for l in warnings if first in l.lower()]
            chk.ok(hits and all(any(word in l for l in hits) for word in warn_words[1:]),
                   "%s: a warning about %s imports names %s" % (name, first, warn_words[1:]), repr(warnings))
        check_structure(chk, env, src, out, moved, name, unbinds=name.startswith("bound"))
        if name.startswith("bound"):
            chk.ok(any(l.startswith(NOTE) and "bound-import directory" in l and "is cleared" in l for l in lines),
                   "%s: a note says the bound-import directory is cleared" % name, repr(lines))
        if name != "checksum0":
            check_bound_runs(chk, env, out, moved, expect_profile_host, out_name)
        check_undo(chk, env, out, src, name)
        if name == "delay":
            a, b = pefile.PE(src), pefile.PE(out)
            chk.ok(a.OPTIONAL_HEADER.DATA_DIRECTORY[13].__pack__() == b.OPTIONAL_HEADER.DATA_DIRECTORY[13].__pack__(),
                   "delay: the delay-import directory is kept")

    group_layouts_dll(env, chk)

    # Refused layouts.
    check_refusal(chk, env, ["signed.exe", "-o", "signed.bound.exe"], "signed.bound.exe", "signed image", "sign")
    check_refusal(chk, env, ["dotnet.exe", "-o", "dotnet.bound.exe"], "dotnet.bound.exe", ".NET image")
    check_refusal(chk, env, ["pe32plus.exe", "-o", "pe32plus.bound.exe"], "pe32plus.bound.exe", "PE32+ image")
    check_refusal(chk, env, ["noroom.exe", "-o", "noroom.bound.exe"], "noroom.bound.exe",
                  "no room for a section header", "no room for a section header")
    check_refusal(chk, env, ["none.exe", "-o", "none.bound.exe"], "none.bound.exe", "nothing to rebind", "nothing")
    check_refusal(chk, env, ["--dry-run", "signed.exe"], None, "signed image, --dry-run")
    for name, path in sorted(malformed.items()):
        base = os.path.basename(path)
        check_refusal(chk, env, [base, "-o", base + ".bound"], base + ".bound", "malformed: %s" % name)
    check_refusal(chk, env, ["missing.exe", "-o", "missing.bound.exe"], "missing.bound.exe",
                  "input file does not exist")

    # The signature stripped: bound and runnable, no certificate left.
    text, lines = bind_ok(chk, env, ["--strip-signature", "signed.exe", "-o", "stripped.exe"], "--strip-signature")
    stripped = os.path.join(w, "stripped.exe")
    if os.path.exists(stripped):
        pe = pefile.PE(stripped)
        sec = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
        data = open(stripped, "rb").read()
        chk.ok(sec.VirtualAddress == 0 and sec.Size == 0, "--strip-signature: no security directory")
        last = pe.sections[-1]
        chk.ok(len(data) == last.PointerToRawData + last.SizeOfRawData,
               "--strip-signature: nothing after the last section (the certificate table is not kept "
               "as trailing data)", "%d bytes, last section ends at %d"
               % (len(data), last.PointerToRawData + last.SizeOfRawData))
        chk.ok(data[-len(cert):] != cert, "--strip-signature: the file does not end in the certificate")
        chk.ok(pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum(), "--strip-signature: checksum recomputed")
        moved = targets(set(SEVENTEEN) | {"lstrcmpA", "lstrcmpiA", "GetProcAddress", "IsDBCSLeadByteEx", "CharNextA"})
        slots = import_slots(pe)
        chk.ok({k: d for d, k in slots.values() if d in ("morvane", "morvane-nls")} == moved,
               "--strip-signature: the seventeen and lstrcmpA/lstrcmpiA come from the two DLLs")
        check_bound_runs(chk, env, stripped, moved, expect_profile_host, "stripped.exe")
        check_undo(chk, env, stripped, signed, "stripped.exe")


def expect_plugin_host(locale, dll_bound, nls_bound=False):
    """host_plugin.exe's lines: the DLL's answers follow its binding, the
    host's own imports stay with the system."""
    loc = LOCALES[locale]
    ch = _byte(loc["ansi"], 0xB8)
    e = {}
    if dll_bound:
        e[("plugin", "IsCharAlphaA B8")] = ("1" if nls_bound else "-1") if profile_letter(0xB8) else "0"
        e[("plugin", "CharUpperA B8")] = str(case_map("cp1251", 0xB8, True))
        e[("plugin", "GetUserDefaultLangID")] = str(0x0423)
        e[("plugin", "CompareStringA B8E0,E5E1")] = "3"
    else:
        e[("plugin", "IsCharAlphaA B8")] = "1" if ch.isalpha() else "0"
        e[("plugin", "CharUpperA B8")] = str(case_map(loc["ansi"], 0xB8, True))
        e[("plugin", "GetUserDefaultLangID")] = str(loc["langid"])
        e[("plugin", "CompareStringA B8E0,E5E1")] = "1"
    e[("plugin", "GetACP")] = str(BE["acp"] if nls_bound else loc["acp"])
    e[("plugin", "GetThreadLocale")] = str(BE["langid"] if nls_bound else loc["langid"])
    e[("plugin", "relocated")] = "1"
    e[("IsCharAlphaA", "B8")] = "1" if ch.isalpha() else "0"
    e[("GetUserDefaultLangID", "")] = str(loc["langid"])
    e[("GetACP", "")] = str(loc["acp"])
    return e


def group_layouts_dll(env, chk):
    """A DLL bound in place and loaded (relocated) by an unbound host."""
    host = env.copy(env.cfg["host_plugin"], "plugin_host.exe")
    dll = env.copy(env.cfg["plugin"], "bind_plugin.dll")
    original = env.copy(dll, "bind_plugin.original")
    for loc in LOCALES:
        check_run(chk, env, host, loc, expect_plugin_host(loc, False), "plugin_host.exe, DLL not bound")
    moved = rebindable(pefile.PE(dll))
    chk.ok(moved == targets({"IsCharAlphaA", "CharUpperA", "GetUserDefaultLangID", "CompareStringA", "GetACP",
                             "GetThreadLocale", "GetProcAddress"}),
           "bind_plugin.dll: pefile finds the seven names to move", repr(sorted(moved.items())))
    text, lines = bind_ok(chk, env, ["--in-place", "bind_plugin.dll"], "DLL --in-place")
    chk.ok("put morvane.dll and morvane-nls.dll in the folder of the program that loads bind_plugin.dll" in text,
           "DLL --in-place: stdout says the DLLs go in the loading program's folder", text[-300:])
    chk.ok(sha(dll + ".bak") == sha(original), "DLL --in-place: the original kept as .bak")
    check_structure(chk, env, original, dll, moved, "bind_plugin.dll")
    chk.ok(pefile.PE(dll).OPTIONAL_HEADER.DATA_DIRECTORY[5].__pack__()
           == pefile.PE(original).OPTIONAL_HEADER.DATA_DIRECTORY[5].__pack__(),
           "bind_plugin.dll: the relocation directory is kept")
    for loc in LOCALES:
        check_run(chk, env, host, loc, expect_plugin_host(loc, True, True), "plugin_host.exe, DLL bound")
    check_undo(chk, env, dll, original, "bind_plugin.dll")
    # --profile-only: GetACP and GetThreadLocale stay with the system.
    text, lines = bind_ok(chk, env, ["--profile-only", "bind_plugin.original", "-o", "bind_plugin.dll"],
                          "DLL --profile-only")
    check_structure(chk, env, original, dll, rebindable(pefile.PE(original), {"profile_only": True}),
                    "bind_plugin.dll --profile-only")
    for loc in LOCALES:
        check_run(chk, env, host, loc, expect_plugin_host(loc, True, False), "plugin_host.exe, DLL --profile-only")
    check_undo(chk, env, dll, original, "bind_plugin.dll --profile-only")


def group_tools(env, chk):
    """The same invocations with both builds, each in its own folder holding
    the same inputs; later steps use the earlier outputs."""
    cfg = env.cfg
    inputs = os.path.join(env.work, "inputs")
    os.makedirs(inputs)
    shutil.copyfile(cfg["host_profile"], os.path.join(inputs, "host.exe"))
    shutil.copyfile(cfg["host_acp"], os.path.join(inputs, "acp.exe"))
    shutil.copyfile(cfg["host_none"], os.path.join(inputs, "none.exe"))
    host = os.path.join(inputs, "host.exe")
    try:
        fixtures.make_bound(host, os.path.join(inputs, "bound.exe"), 80)
        fixtures.make_oft0(host, os.path.join(inputs, "oft0.exe"))
        fixtures.make_signed(host, os.path.join(inputs, "signed.exe"))
        fixtures.make_dotnet(host, os.path.join(inputs, "dotnet.exe"))
        fixtures.make_pe32plus(host, os.path.join(inputs, "pe32plus.exe"))
        fixtures.make_noroom(host, os.path.join(inputs, "noroom.exe"))
        fixtures.make_malformed(host, inputs)
        fixtures.make_delay(cfg, inputs)
        fixtures.make_ordinal(cfg, inputs)
        fixtures.make_twice(cfg, inputs)
    except fixtures.FixtureError as e:
        chk.ok(False, "fixtures", str(e))
        return
    for f in os.listdir(inputs):
        if f.endswith((".a", ".def")):
            os.remove(os.path.join(inputs, f))
    with open(host, "rb") as f:
        appended = f.read() + b"PAYLOAD"
    with open(os.path.join(inputs, "payload.exe"), "wb") as f:
        f.write(appended)
    steps = [
        ["--help"],
        [],
        ["--frobnicate"],
        ["--only", "lstrlenA", "host.exe", "-o", "x.exe"],
        ["host.exe", "-o", "host.exe"],
        ["--list", "host.exe"],
        ["--list", "acp.exe"],
        ["--dry-run", "host.exe"],
        ["--dry-run", "acp.exe"],
        ["host.exe", "-o", "host.bound.exe"],
        ["--only", "CharUpperA,GetLocaleInfoA,WideCharToMultiByte", "host.exe", "-o", "host.only.exe"],
        ["--except", "CompareStringA", "host.exe", "-o", "host.except.exe"],
        ["acp.exe", "-o", "acp.bound.exe"],
        ["--profile-only", "acp.exe", "-o", "acp.profile.exe"],
        ["--profile-only", "--conversions", "acp.exe", "-o", "acp.conv.exe"],
        ["--only", "GetACP,lstrcmpiA,CharUpperA", "host.exe", "-o", "host.only-nls.exe"],
        ["--conversions", "acp.exe", "-o", "acp.bad.exe"],
        ["payload.exe", "-o", "payload.bound.exe"],
        ["--allow-appended-data", "payload.exe", "-o", "payload.forced.exe"],
        ["bound.exe", "-o", "bound.bound.exe"],
        ["oft0.exe", "-o", "oft0.bound.exe"],
        ["delay.exe", "-o", "delay.bound.exe"],
        ["ordinal.exe", "-o", "ordinal.bound.exe"],
        ["twice.exe", "-o", "twice.bound.exe"],
        ["--undo", "host.bound.exe", "-o", "host.undone.exe"],
        ["--undo", "bound.bound.exe", "-o", "bound.undone.exe"],
        ["host.bound.exe", "-o", "again.exe"],
        ["signed.exe", "-o", "signed.bound.exe"],
        ["--strip-signature", "signed.exe", "-o", "signed.stripped.exe"],
        ["dotnet.exe", "-o", "dotnet.bound.exe"],
        ["pe32plus.exe", "-o", "pe32plus.bound.exe"],
        ["noroom.exe", "-o", "noroom.bound.exe"],
        ["none.exe", "-o", "none.bound.exe"],
        ["not_pe.exe", "-o", "not_pe.bound.exe"],
        ["empty.exe", "-o", "empty.bound.exe"],
        ["truncated_headers.exe", "-o", "t.bound.exe"],
        ["section_table_past_eof.exe", "-o", "s.bound.exe"],
        ["import_rva_outside.exe", "-o", "i.bound.exe"],
        ["name_rva_outside.exe", "-o", "n.bound.exe"],
        ["huge_section_count.exe", "-o", "h.bound.exe"],
        ["descriptor_chain_without_end.exe", "-o", "d.bound.exe"],
        ["missing.exe", "-o", "m.bound.exe"],
        ["--in-place", "oft0.exe"],
    ]
    folders = {}
    for kind in ("native", "windows"):
        folders[kind] = os.path.join(env.work, kind)
        shutil.copytree(inputs, folders[kind])
    codes = {}
    for args in steps:
        res = {}
        for kind in ("native", "windows"):
            res[kind] = env.tool(args, cwd=folders[kind], windows=(kind == "windows"))
            res[kind] += (snapshot(folders[kind]),)
        n, wdw = res["native"], res["windows"]
        what = "morvane-bind %s" % " ".join(args)
        codes[what] = n[0]
        # A Windows console program writes its text with CRLF line ends; the
        # text itself must be the same.
        def crlf(text):
            return text.replace(b"\n", b"\r\n")
        same = (n[0] == wdw[0] and crlf(n[1]) == wdw[1] and crlf(n[2]) == wdw[2]
                and n[3] == wdw[3])
        detail = []
        if n[0] != wdw[0]:
            detail.append("exit %d native, %d windows" % (n[0], wdw[0]))
        for index, stream in ((1, "stdout"), (2, "stderr")):
            a, b = n[index], wdw[index]
            if crlf(a) == b:
                continue
            if a.replace(b"\r\n", b"\n") == b.replace(b"\r\n", b"\n"):
                detail.append("%s differs only in line ends (native %d CRLF, windows %d CRLF)"
                              % (stream, a.count(b"\r\n"), b.count(b"\r\n")))
            else:
                detail.append("%s differs: native %r, windows %r" % (stream, a[:300], b[:300]))
        if n[3] != wdw[3]:
            diff = sorted(k for k in set(n[3]) | set(wdw[3]) if n[3].get(k) != wdw[3].get(k))
            detail.append("files differ: %s" % diff)
        chk.ok(same, "%s: exit %d, stdout, stderr (CRLF on Windows) and files the same from both builds" % (what, n[0]),
               "; ".join(detail))
    # The exit codes the contract gives, for a few of the steps.
    want = {"morvane-bind --help": 0, "morvane-bind ": 2, "morvane-bind --frobnicate": 2,
            "morvane-bind host.exe -o host.bound.exe": 0, "morvane-bind signed.exe -o signed.bound.exe": 1,
            "morvane-bind not_pe.exe -o not_pe.bound.exe": 1, "morvane-bind --in-place oft0.exe": 0}
    for what, code in want.items():
        chk.ok(codes.get(what) == code, "%s: exit %d" % (what, code), "exit %s" % codes.get(what))


NSIS_SCRIPT = """Unicode false
Name "mvfixture"
OutFile "installer.exe"
InstallDir "$EXEDIR\\installed"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath $INSTDIR
  File "payload.txt"
SectionEnd
"""


def group_installer(env, chk):
    check_nls_built(chk, env)
    w = env.work
    with open(os.path.join(w, "payload.txt"), "w") as f:
        f.write("payload of the fixture installer\n")
    with open(os.path.join(w, "installer.nsi"), "w") as f:
        f.write(NSIS_SCRIPT)
    r = subprocess.run([env.cfg["makensis"], "-V2", "installer.nsi"], cwd=w, capture_output=True, text=True)
    if not chk.ok(r.returncode == 0, "makensis builds the installer", r.stdout[-400:] + r.stderr[-400:]):
        return
    os.remove(os.path.join(w, "payload.txt"))
    installer = os.path.join(w, "installer.exe")
    pe = pefile.PE(installer)
    last = max(s.PointerToRawData + s.SizeOfRawData for s in pe.sections)
    size = os.path.getsize(installer)
    chk.ok(size > last, "installer.exe carries data after its last section", "%d bytes, sections end at %d"
           % (size, last))
    moved = rebindable(pe)
    chk.ok(bool(moved), "installer.exe imports functions the binder would move", repr(moved))

    # As it is, it installs its payload.
    code, out, err = env.run_program(installer, "C", ["/S"])
    chk.ok(code == 0 and os.path.isfile(os.path.join(w, "installed", "payload.txt")),
           "installer.exe /S before binding installs its payload", "exit %d" % code)
    shutil.rmtree(os.path.join(w, "installed"), ignore_errors=True)

    appended = size - last
    check_refusal(chk, env, ["installer.exe", "-o", "bound.exe"], "bound.exe", "installer.exe",
                  "holds %d bytes after its last section" % appended)
    code, out, err = env.tool(["installer.exe", "-o", "bound.exe"])
    line = stderr_lines(err)[0] if stderr_lines(err) else ""
    chk.ok("installer" in line and "bind the installed program instead" in line
           and "--allow-appended-data" in line, "the refusal says why and names the option", line)
    check_refusal(chk, env, ["--dry-run", "installer.exe"], None, "installer.exe --dry-run", "after its last section")

    text, lines = bind_ok(chk, env, ["--allow-appended-data", "installer.exe", "-o", "forced.exe"],
                          "--allow-appended-data")
    warned = [l for l in lines if l.startswith(WARNING) and "holds %d bytes after its last section" % appended in l]
    chk.ok(len(warned) == 1, "--allow-appended-data: one warning names the appended bytes", repr(lines))
    forced = os.path.join(w, "forced.exe")
    if os.path.exists(forced):
        check_structure(chk, env, installer, forced, moved, "forced.exe")
        check_undo(chk, env, forced, installer, "forced.exe")
        # Why the refusal: NSIS checks the bytes of its own file, which
        # binding changed, and refuses to install.
        env.place_dll()
        code, out, err = env.run_program(forced, "C", ["/S"])
        chk.ok(code != 0 and not os.path.exists(os.path.join(w, "installed")),
               "forced.exe /S fails its own integrity check and installs nothing", "exit %d" % code)


def group_folder(env, chk):
    import folder_mode
    folder_mode.group_folder(env, chk)


def group_mistakes(env, chk):
    import folder_mode
    folder_mode.group_mistakes(env, chk)


GROUPS = {"profile": group_profile, "acp": group_acp, "layouts": group_layouts, "tools": group_tools,
          "installer": group_installer, "folder": group_folder, "mistakes": group_mistakes}


def main(argv):
    if len(argv) != 3 or argv[1] not in GROUPS:
        raise SystemExit(__doc__)
    with open(argv[2], encoding="utf-8") as f:
        cfg = json.load(f)
    env = Env(cfg, argv[1])
    chk = Checks()
    GROUPS[argv[1]](env, chk)
    print("%d checks, %d failed" % (chk.count, chk.failed))
    return 1 if chk.failed or chk.count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
