#!/usr/bin/python3
"""morvane-bind on real PE files other toolchains made.

    corpus.py TOOL WORK [--compare OTHER_TOOL] DIR_OR_FILE...

Every file under the folders (every .exe, .dll, .drv, .ocx, .sys, .cpl,
.acm, .tlb and .exe stubs without an extension under NSIS's Stubs/) is
given to the tool:

  - a file pefile reads as PE32 i386 either binds (exit 0) or is refused
    with exactly one error line (exit 1); anything else fails;
  - a bound file reads back with pefile, every import of the original in
    its address-table slot with the same name, from morvane.dll or
    morvane-nls.dll or morvane-ui.dll for the names those export, from its
    own DLL otherwise;
  - a program (not a DLL) bound by default has process manifests
    (RT_MANIFEST, ID 1) that ElementTree parses, with activeCodePage be-BY
    at assembly/application/windowsSettings in the namespaces Windows reads,
    and every other resource keeps its data; an edited manifest is the old
    one plus the inserted text; a DLL, or a --profile-only binding, keeps
    its resource directory;
  - --undo gives back the original byte for byte;
  - a file refused for data after its last section binds with
    --allow-appended-data, with a warning, and undoes the same way;
  - every other file (PE32+, not PE) is refused with one error line.

With --compare, OTHER_TOOL runs on the same files with the same options and
must print the same and write the same bytes.

The expected DLL of each name comes from the three DLLs' export lists,
written out here; the import tables are read with pefile, not with the
tool's reader.
"""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import pefile

SEVENTEEN = {
    "CharUpperA", "CharLowerA", "CharUpperBuffA", "CharLowerBuffA", "IsCharAlphaA", "IsCharUpperA",
    "IsCharLowerA", "CharToOemA", "OemToCharA", "CharToOemBuffA", "OemToCharBuffA", "MultiByteToWideChar",
    "WideCharToMultiByte", "CompareStringA", "GetLocaleInfoA", "GetUserDefaultLangID", "GetSystemDefaultLangID",
}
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
    # The console in the program's console code pages.
    "GetConsoleCP", "GetConsoleOutputCP", "SetConsoleCP", "SetConsoleOutputCP", "WriteConsoleA",
    "WriteConsoleOutputA", "WriteConsoleOutputCharacterA", "FillConsoleOutputCharacterA",
    "ScrollConsoleScreenBufferA", "WriteFile", "ReadConsoleA", "ReadConsoleInputA", "PeekConsoleInputA",
    "ReadConsoleOutputA", "ReadConsoleOutputCharacterA", "ReadFile", "SetConsoleTitleA", "GetConsoleTitleA",
}
# morvane-ui.dll's names from user32 (ui/ui.def).
UI = {
    "SetWindowTextA", "GetWindowTextA", "GetWindowTextLengthA", "SetDlgItemTextA", "GetDlgItemTextA",
    "CreateWindowExA", "SendMessageA", "SendDlgItemMessageA", "PostMessageA", "MessageBoxA", "MessageBoxExA",
    "MessageBoxIndirectA", "AppendMenuA", "InsertMenuA", "ModifyMenuA", "InsertMenuItemA", "SetMenuItemInfoA",
    "GetMenuItemInfoA", "GetMenuStringA", "LoadStringA", "DefWindowProcA", "DefDlgProcA", "DefFrameProcA",
    "DefMDIChildProcA", "CallWindowProcA", "DialogBoxParamA", "CreateDialogParamA", "DialogBoxIndirectParamA",
    "CreateDialogIndirectParamA", "SetClipboardData", "GetClipboardData",
    # The GDI text (from gdi32 or user32 before binding).
    "TextOutA", "ExtTextOutA", "PolyTextOutA", "TabbedTextOutA", "DrawTextA", "DrawTextExA", "GrayStringA",
    "GetTextExtentPoint32A", "GetTextExtentPointA", "GetTextExtentExPointA", "GetCharacterPlacementA",
}
CODE_PAGE_QUERIES = {"GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "GetConsoleCP",
                     "GetConsoleOutputCP"}
CONVERSIONS = {"MultiByteToWideChar", "WideCharToMultiByte"}
EXTENSIONS = (".exe", ".dll", ".drv", ".ocx", ".sys", ".cpl", ".acm", ".tlb", ".ax", ".ds")


def files_of(paths):
    out = []
    for p in paths:
        if os.path.isfile(p):
            out.append(p)
            continue
        if not os.path.isdir(p):
            raise SystemExit("FAIL no such file or folder: %s" % p)
        for root, _, names in os.walk(p):
            for n in sorted(names):
                full = os.path.join(root, n)
                stub = os.path.basename(root) == "Stubs"
                if (n.lower().endswith(EXTENSIONS) or stub) and os.path.isfile(full) and not os.path.islink(full):
                    out.append(full)
    return sorted(set(out))


def kind(path):
    """'pe32' for a PE32 i386 image pefile reads, else 'other'."""
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError:
        return "other"
    ok = pe.FILE_HEADER.Machine == 0x14c and pe.OPTIONAL_HEADER.Magic == 0x10b
    pe.close()
    return "pe32" if ok else "other"


def slots(path):
    pe = pefile.PE(path)
    out = {}
    base = pe.OPTIONAL_HEADER.ImageBase
    for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = e.dll.decode("latin-1")
        for i in e.imports:
            name = i.name.decode("latin-1") if i.name is not None else "#%d" % i.ordinal
            out[i.address - base] = (dll, name)
    pe.close()
    return out


ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
SETTINGS_2019 = "http://schemas.microsoft.com/SMI/2019/WindowsSettings"


def resources(path):
    """{(type, name, language): (RVA, size, code page, bytes)} as pefile reads them."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    out = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                key = tuple(str(e.name) if e.name is not None else e.id for e in (t, n, lang))
                out[key] = (d.OffsetToData, d.Size, d.CodePage, pe.get_data(d.OffsetToData, d.Size))
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2]
    is_dll = bool(pe.FILE_HEADER.Characteristics & 0x2000)
    pe.close()
    return out, (directory.VirtualAddress, directory.Size), is_dll


def code_page_of(text):
    """The activeCodePage values of a manifest where Windows reads them, by ElementTree."""
    root = ET.fromstring(text)
    if root.tag != "{%s}assembly" % ASM_V1:
        return None
    return [e.text for app in root.findall("{%s}application" % ASM_V3)
            for ws in app.findall("{%s}windowsSettings" % ASM_V3)
            for e in ws.findall("{%s}activeCodePage" % SETTINGS_2019)]


def check_manifest(run, path, local, out, profile_only):
    before, old_dir, is_dll = resources(local)
    after, new_dir, _ = resources(out)
    if is_dll or profile_only:
        if old_dir != new_dir:
            run.fail(path, "%s: the resource directory changed" % ("a DLL" if is_dll else "profile-only"))
        return
    if old_dir == new_dir:
        # Kept as it was: the manifest already said be-BY.
        manifests = [v[3] for k, v in before.items() if k[:2] == (24, 1)]
        if not manifests or any([c.strip().lower() for c in code_page_of(m)] != ["be-by"] for m in manifests):
            run.fail(path, "the resource directory stays, but no manifest sets be-BY")
        return
    for key, value in before.items():
        if key[:2] != (24, 1) and after.get(key) != value:
            run.fail(path, "resource %r lost its data" % (key,))
    manifests = {k: v[3] for k, v in after.items() if k[:2] == (24, 1)}
    if not manifests:
        run.fail(path, "no process manifest after binding")
    for key, text in manifests.items():
        try:
            values = code_page_of(text)
        except ET.ParseError as e:
            run.fail(path, "manifest %r does not parse: %s" % (key, e))
            continue
        if values != ["be-BY"]:
            run.fail(path, "manifest %r: activeCodePage %r" % (key, values))
        old = before.get(key)
        if old is None:
            run.count("manifest added")
            continue
        # The old text must be the new one without one inserted run.
        a, b = old[3], text
        head = 0
        while head < min(len(a), len(b)) and a[head] == b[head]:
            head += 1
        tail = 0
        while tail < min(len(a), len(b)) - head and a[-1 - tail] == b[-1 - tail]:
            tail += 1
        if head + tail < len(a) - 2:
            run.fail(path, "manifest %r: more than one run of the old text changed" % (key,))
        else:
            run.count("manifest edited")


def system(dll):
    d = dll.lower()
    d = d[:-4] if d.endswith(".dll") else d
    return d in ("kernel32", "user32", "gdi32")


def want_dll(dll, name, profile_only, queries):
    """The DLL an import comes from after binding; `queries`: the image
    imports a code page query, so --profile-only keeps the conversions."""
    if not system(dll):
        return dll
    if not profile_only and name in COMPANION:
        return "morvane-nls.dll"
    if not profile_only and name in UI:
        return "morvane-ui.dll"
    if name in SEVENTEEN and not (profile_only and queries and name in CONVERSIONS):
        return "morvane.dll"
    return dll


class Run:
    def __init__(self, tool, work):
        self.tool = tool
        self.work = work
        self.failures = []
        self.counts = {}

    def count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    def fail(self, path, what):
        self.failures.append("%s: %s" % (path, what))

    def tool_run(self, tool, args):
        try:
            r = subprocess.run([tool] + args, capture_output=True, timeout=60,
                               env=dict(os.environ, LANG="C", LC_ALL="C"))
        except subprocess.TimeoutExpired:
            return None
        return r


def one_line_error(r):
    lines = r.stderr.decode("utf-8", "replace").splitlines()
    return r.returncode == 1 and len(lines) == 1 and lines[0].startswith("morvane-bind: error: ")


def check_file(run, path, compare):
    local = os.path.join(run.work, "in")
    shutil.copyfile(path, local)
    with open(local, "rb") as f:
        original = f.read()
    pe32 = kind(local) == "pe32"
    for profile_only in (False, True):
        extra = ["--profile-only"] if profile_only else []
        out = os.path.join(run.work, "out")
        for stale in (out, out + ".back"):
            if os.path.exists(stale):
                os.remove(stale)
        r = run.tool_run(run.tool, extra + [local, "-o", out])
        label = "profile-only" if profile_only else "default"
        if r is None:
            run.fail(path, "%s: the tool hangs" % label)
            return
        if compare:
            other_out = out + ".other"
            if os.path.exists(other_out):
                os.remove(other_out)
            o = run.tool_run(compare, extra + [local, "-o", other_out])
            same = o is not None and (o.returncode, o.stdout.replace(b".other", b""), o.stderr) == (
                r.returncode, r.stdout, r.stderr)
            if os.path.exists(out) != os.path.exists(other_out) or (
                    os.path.exists(out) and open(out, "rb").read() != open(other_out, "rb").read()):
                same = False
            if not same:
                run.fail(path, "%s: the two tools differ" % label)
            else:
                run.count("same from both tools")
        if not pe32:
            if not one_line_error(r):
                run.fail(path, "%s: not PE32, but not refused with one line (exit %d)" % (label, r.returncode))
            else:
                run.count("refused (not PE32)")
            return
        if r.returncode == 1 and one_line_error(r) and b"after its last section" in r.stderr:
            run.count("refused: appended data (%s)" % label)
            r = run.tool_run(run.tool, extra + ["--allow-appended-data", local, "-o", out])
            if r is None or r.returncode != 0 or b"after its last section" not in r.stderr:
                run.fail(path, "%s: --allow-appended-data did not bind with a warning" % label)
                continue
        if r.returncode == 1:
            if not one_line_error(r):
                run.fail(path, "%s: refused without exactly one error line" % label)
            else:
                reason = r.stderr.decode("utf-8", "replace").split(": ", 3)[-1].split(" (")[0].split(":")[0]
                run.count("refused (%s): %s" % (label, reason))
            if os.path.exists(out):
                run.fail(path, "%s: refused but wrote a file" % label)
            continue
        if r.returncode != 0:
            run.fail(path, "%s: exit %d %r" % (label, r.returncode, r.stderr[-300:]))
            continue
        run.count("bound (%s)" % label)
        try:
            before, after = slots(local), slots(out)
        except pefile.PEFormatError as e:
            run.fail(path, "%s: pefile cannot read the output: %s" % (label, e))
            continue
        queries = bool({name for _, name in before.values()} & CODE_PAGE_QUERIES)
        wrong = [s for s, (dll, name) in before.items()
                 if after.get(s) != (want_dll(dll, name, profile_only, queries), name)
                 and not (name.startswith("#") and after.get(s) == (dll, name))]
        if wrong or len(after) != len(before):
            run.fail(path, "%s: %d slots wrong, %d imports before, %d after" % (label, len(wrong), len(before),
                                                                            len(after)))
        try:
            check_manifest(run, path, local, out, profile_only)
        except (pefile.PEFormatError, AttributeError) as e:
            run.fail(path, "%s: the resources do not read: %s" % (label, e))
        back = out + ".back"
        u = run.tool_run(run.tool, ["--undo", out, "-o", back])
        if u is None or u.returncode != 0:
            run.fail(path, "%s: --undo failed" % label)
            continue
        with open(back, "rb") as f:
            if f.read() != original:
                run.fail(path, "%s: --undo differs from the original" % label)
            else:
                run.count("undo byte-exact (%s)" % label)


def main(argv):
    args = argv[1:]
    compare = None
    if "--compare" in args:
        k = args.index("--compare")
        compare = args[k + 1]
        del args[k:k + 2]
    if len(args) < 3:
        raise SystemExit(__doc__)
    tool, work, paths = args[0], args[1], args[2:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    files = files_of(paths)
    run = Run(tool, work)
    for path in files:
        check_file(run, path, compare)
    print("%d files" % len(files))
    for what, n in sorted(run.counts.items()):
        print("  %5d %s" % (n, what))
    for f in run.failures:
        print("FAIL " + f)
    bound = sum(n for w, n in run.counts.items() if w.startswith("bound"))
    if not files or bound == 0:
        print("FAIL nothing was bound")
        return 1
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
