// morvane-bind-gui: the binder's window, for people who never open a
// command prompt. One window: a program folder (typed, chosen with
// "Browse...", dropped on the window, or given on the command line), the
// table of what binding would do, Bind and Undo, the table of what was done
// and the notes that say what to do next.
//
// Underneath it is the command line's folder mode: check_folder,
// bind_folder and undo_folder (folder.h) with the kit's folder, the rows'
// words from row_verb. Nothing here decides what is bound.
//
// A program of the GUI subsystem of its own rather than a mode of
// morvane-bind.exe: started from Explorer a console program always gets a
// console window (it would flash behind the window), while a GUI program
// cannot print into the command prompt that started it (the prompt does
// not wait for it, and its output would run into the prompt's own). So
// each executable has one subsystem and the library underneath is shared.
//
// Unicode throughout: the window class and every call are the W forms, so
// folder and file names in any script show whatever the machine's ANSI
// code page; paths go to the folder code as UTF-8.
#include "files.h"
#include "folder.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

using mvbind::FolderReport;
using mvbind::Row;
using mvbind::RowKind;

// ---- UTF-8 and UTF-16 --------------------------------------------------------

using mvbind::files::utf8;

std::wstring wide(const std::string& s) { return mvbind::files::utf16(s); }

std::wstring window_text(HWND h)
{
    int n = GetWindowTextLengthW(h);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0) + 1, L'\0');
    int got = GetWindowTextW(h, w.data(), n + 1);
    w.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return w;
}

// ---- the folder a person gave ------------------------------------------------

// A typed, dropped or chosen path as an absolute path without a trailing
// separator (but "C:\" stays whole); surrounding quotes and spaces, which
// a path pasted from Explorer's "Copy as path" carries, are dropped.
std::wstring full_path(std::wstring p)
{
    while (!p.empty() && (p.back() == L' ' || p.back() == L'\t'))
        p.pop_back();
    std::size_t first = p.find_first_not_of(L" \t");
    p.erase(0, first == std::wstring::npos ? p.size() : first);
    if (p.size() >= 2 && p.front() == L'"' && p.back() == L'"')
        p = p.substr(1, p.size() - 2);
    if (p.empty())
        return p;
    DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (n != 0) {
        std::wstring full(n, L'\0');
        n = GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
        if (n != 0 && n < full.size()) {
            full.resize(n);
            p = full;
        }
    }
    while (p.size() > 3 && (p.back() == L'\\' || p.back() == L'/'))
        p.pop_back();
    return p;
}

std::wstring upper(std::wstring s)
{
    if (!s.empty())
        CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

bool same_or_inside(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty())
        return false;
    std::wstring p = upper(path), f = upper(folder);
    while (f.size() > 3 && f.back() == L'\\')
        f.pop_back();
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (p[f.size()] == L'\\' || f.back() == L'\\'));
}

std::wstring special_folder(int csidl)
{
    wchar_t buf[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK)
        return {};
    return buf;
}

// Folders a click must not bind as one program's folder: a whole drive or
// share, Windows' own folder, and the Program Files folders that hold
// every installed program. Returns why, or an empty string. (Binding walks
// every subfolder: the window asks for one program's folder.)
std::wstring refused_folder(const std::wstring& p)
{
    bool root = (p.size() == 3 && p[1] == L':' && p[2] == L'\\')
                || (p.rfind(L"\\\\", 0) == 0 && p.find(L'\\', p.find(L'\\', 2) + 1) == std::wstring::npos);
    if (root)
        return p + L" is a whole drive, not a program's folder: choose the folder the program is in.";
    wchar_t windows[MAX_PATH] = {};
    UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH && same_or_inside(p, windows))
        return p + L" is Windows' own folder; its programs are not to be bound.";
    for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        std::wstring f = special_folder(csidl);
        if (!f.empty() && upper(full_path(f)) == upper(p))
            return p + L" holds every installed program: choose the folder of one program in it.";
    }
    return {};
}

// ---- the window's state ------------------------------------------------------

enum : int {
    kIdFolder = 101,
    kIdBrowse,
    kIdBind,
    kIdUndo,
    kIdList,
    kIdNotes,
    kIdHeading,
    kIdLabel,
    kIdCheck = IDOK, // Enter in the folder box checks
};

constexpr UINT kMsgDone = WM_APP + 1;
constexpr wchar_t kClassName[] = L"morvane-bind-gui";
constexpr wchar_t kTitle[] = L"morvane-bind";

enum class Action { check, bind, undo };

// One run of the folder code on a thread of its own, so the window keeps
// drawing while a large folder is read and written.
struct Job {
    HWND window = nullptr;
    Action action = Action::check;
    std::string folder;
    mvbind::FolderOptions options;
    FolderReport report;
};

struct State {
    HWND window = nullptr, label = nullptr, folder = nullptr, browse = nullptr, check = nullptr, bind = nullptr,
         undo = nullptr, heading = nullptr, list = nullptr, notes = nullptr;
    HFONT font = nullptr;
    int unit = 16; // the font's line height: every size is a multiple of it
    bool busy = false, close_when_done = false;
    HWND focus = nullptr;          // the control that had the focus when a run started
    bool can_bind = false;         // the last check found something to do
    std::wstring checked;          // the folder the table is about
    std::vector<std::wstring> preface; // said above the next report's notes
    std::wstring log_path;         // the test hook (see log_state)
    std::vector<std::wstring> tips; // each row's whole text, for its tooltip
    int details_width = 0;          // the widest details text, in pixels
};

State g;

bool has_record(const std::wstring& folder)
{
    namespace files = mvbind::files;
    std::string record = files::join(files::join(utf8(folder), mvbind::kBackupFolder), mvbind::kRecordName);
    return files::kind(record) == files::Kind::file;
}

void enable_buttons()
{
    bool current = !g.checked.empty() && upper(full_path(window_text(g.folder))) == upper(g.checked);
    EnableWindow(g.folder, !g.busy);
    EnableWindow(g.browse, !g.busy);
    EnableWindow(g.check, !g.busy);
    EnableWindow(g.bind, !g.busy && current && g.can_bind);
    EnableWindow(g.undo, !g.busy && current && has_record(g.checked));
}

void set_title(const std::wstring& folder)
{
    std::wstring t = kTitle;
    if (!folder.empty()) {
        std::size_t slash = folder.find_last_of(L"\\/");
        std::wstring name = slash == std::wstring::npos || slash + 1 == folder.size() ? folder : folder.substr(slash + 1);
        t = name + L" \u2014 " + t;
    }
    SetWindowTextW(g.window, t.c_str());
}

// ---- the test hook -----------------------------------------------------------

// With MORVANE_BIND_GUI_TEST_LOG naming a file, the window appends what a
// test cannot see otherwise, in UTF-8, after each step: the buttons'
// centres in screen coordinates (Wine draws the controls inside one X
// window, so a test clicks by position), which buttons are enabled, and the
// table's rows as read back from the list view. Nothing else changes.
void log_state(const char* step)
{
    if (g.log_path.empty())
        return;
    std::string s = std::string("step ") + step + "\n";
    for (HWND b : {g.check, g.bind, g.undo, g.browse, g.folder}) {
        RECT r;
        GetWindowRect(b, &r);
        s += "control " + (b == g.folder ? std::string("folder") : utf8(window_text(b))) + " "
             + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) + " "
             + (IsWindowEnabled(b) ? "enabled" : "disabled") + "\n";
    }
    s += "title " + utf8(window_text(g.window)) + "\n";
    int rows = static_cast<int>(SendMessageW(g.list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) {
        s += "row";
        for (int col = 0; col < 3; ++col) {
            wchar_t buf[1024] = {};
            LVITEMW item = {};
            item.iSubItem = col;
            item.pszText = buf;
            item.cchTextMax = 1024;
            SendMessageW(g.list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            s += '\t';
            s += utf8(buf);
        }
        s += "\n";
    }
    std::string notes = utf8(window_text(g.notes));
    for (std::size_t at = 0; at < notes.size();) {
        std::size_t end = notes.find("\r\n", at);
        if (end == std::string::npos)
            end = notes.size();
        if (end > at)
            s += "note " + notes.substr(at, end - at) + "\n";
        at = end + 2;
    }
    s += "end\n";
    HANDLE h = CreateFileW(g.log_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD wrote = 0;
    WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &wrote, nullptr);
    CloseHandle(h);
}

// ---- the table and the notes -------------------------------------------------

void layout();

void set_notes(const std::wstring& text) { SetWindowTextW(g.notes, text.c_str()); }

void show_report(Action action, const FolderReport& r)
{
    SendMessageW(g.list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(g.list, LVM_DELETEALLITEMS, 0, 0);
    g.tips.clear();
    g.details_width = 0;
    int i = 0;
    for (const Row& row : r.rows) {
        std::wstring cells[3] = {wide(row.file), wide(mvbind::row_verb(row.kind, r.checked_only)), wide(row.text)};
        g.tips.push_back(cells[0] + L": " + cells[1] + (cells[2].empty() ? L"" : L": " + cells[2]));
        int w = static_cast<int>(SendMessageW(g.list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(cells[2].c_str())));
        if (w + g.unit > g.details_width)
            g.details_width = w + g.unit;
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = cells[0].data();
        int at = static_cast<int>(SendMessageW(g.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (int col = 1; col < 3 && at >= 0; ++col) {
            LVITEMW sub = {};
            sub.iSubItem = col;
            sub.pszText = cells[col].data();
            SendMessageW(g.list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        }
        ++i;
    }
    layout(); // the details column as wide as its widest text
    SendMessageW(g.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(g.list, nullptr, TRUE);

    auto count = [](std::size_t n, const wchar_t* one, const wchar_t* many) {
        return std::to_wstring(n) + L" " + (n == 1 ? one : many);
    };
    std::wstring folder = wide(r.folder), head;
    switch (action) {
    case Action::check:
        head = L"What Bind would do in " + folder + L" (nothing is written until you press Bind): "
               + count(r.bound, L"file to bind", L"files to bind") + L", " + count(r.skipped, L"skipped", L"skipped");
        break;
    case Action::bind:
        head = L"Done in " + folder + L": " + count(r.bound, L"file bound", L"files bound") + L", "
               + count(r.skipped, L"skipped", L"skipped");
        break;
    case Action::undo:
        head = L"Undone in " + folder + L": " + count(r.restored, L"file restored", L"files restored");
        break;
    }
    if (r.failed)
        head += L", " + count(r.failed, L"failed", L"failed");
    SetWindowTextW(g.heading, head.c_str());

    // One paragraph each, a blank line between them.
    std::vector<std::wstring> paragraphs = g.preface;
    g.preface.clear();
    if (!r.ok)
        paragraphs.push_back(L"Something failed: the rows marked FAILED say what, and what to do.");
    for (const std::string& w : r.warnings)
        paragraphs.push_back(L"Warning: " + wide(w));
    for (const std::string& n : r.notes)
        paragraphs.push_back(L"Note: " + wide(n));
    if (action == Action::check && r.ok && r.bound)
        paragraphs.push_back(L"Press Bind to bind these files in place; the originals are kept in " + folder + L"\\"
                             + wide(mvbind::kBackupFolder) + L", and Undo puts them back.");
    if (action == Action::bind && r.ok && r.bound)
        paragraphs.push_back(L"Run the program as before. To undo it all, press Undo here (or run morvane-bind"
                             L" --undo on the folder).");
    if (action == Action::undo && r.ok && r.restored)
        paragraphs.push_back(L"Every original is back. Press Check to see the folder as it is now.");
    std::wstring notes;
    for (const std::wstring& p : paragraphs)
        notes += (notes.empty() ? L"" : L"\r\n\r\n") + p;
    set_notes(notes);
}

// ---- running the folder code -------------------------------------------------

DWORD WINAPI work(void* p)
{
    Job* job = static_cast<Job*>(p);
    switch (job->action) {
    case Action::check: job->report = mvbind::check_folder(job->folder, job->options); break;
    case Action::bind: job->report = mvbind::bind_folder(job->folder, job->options); break;
    case Action::undo: job->report = mvbind::undo_folder(job->folder); break;
    }
    PostMessageW(job->window, kMsgDone, 0, reinterpret_cast<LPARAM>(job));
    return 0;
}

void start(Action action, const std::wstring& folder)
{
    if (g.busy)
        return;
    Job* job = new Job;
    job->window = g.window;
    job->action = action;
    job->folder = utf8(folder);
    job->options.kit_folder = mvbind::files::program_folder();
    g.busy = true;
    g.focus = GetFocus();
    const wchar_t* doing = action == Action::check ? L"Reading " : action == Action::bind ? L"Binding " : L"Undoing ";
    SetWindowTextW(g.heading, (doing + folder + L"\u2026").c_str());
    enable_buttons();
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, work, job, 0, &id);
    if (t) {
        CloseHandle(t);
        return;
    }
    // No thread: the work on this one (the window waits meanwhile).
    work(job);
}

// Whether a check found something for Bind to do: a file to bind or a
// DLL to copy.
bool has_work(const FolderReport& r)
{
    if (!r.ok)
        return false;
    if (r.bound > 0)
        return true;
    for (const Row& row : r.rows)
        if (row.kind == RowKind::dll_copied || row.kind == RowKind::dll_replaced)
            return true;
    return false;
}

void finished(Job* job)
{
    g.busy = false;
    // After Bind or Undo, Check shows the folder anew before another Bind.
    g.can_bind = job->action == Action::check && has_work(job->report);
    show_report(job->action, job->report);
    const char* step = job->action == Action::check ? "check" : job->action == Action::bind ? "bind" : "undo";
    delete job;
    enable_buttons();
    // The focus goes back where it was (it does not move to Bind: Enter
    // there would bind), or to the folder box when that button is off now.
    SetFocus(g.focus && IsWindowEnabled(g.focus) ? g.focus : g.folder);
    log_state(step);
    if (g.close_when_done)
        DestroyWindow(g.window);
}

// A folder from the box, a drop, the Browse dialog or the command line:
// checked at once. A file stands for its folder.
void choose(std::wstring path, bool from_box, const std::wstring& preface = {})
{
    // Enter reaches the window even while the Check button is off.
    if (g.busy)
        return;
    g.preface.clear();
    if (!preface.empty())
        g.preface.push_back(preface);
    path = full_path(path);
    if (path.empty()) {
        set_notes(L"Type or choose the program's folder first.");
        return;
    }
    std::wstring extra;
    namespace files = mvbind::files;
    if (files::kind(utf8(path)) == files::Kind::file) {
        std::size_t slash = path.find_last_of(L"\\/");
        if (slash != std::wstring::npos) {
            extra = path + L" is a file: the window binds its whole folder, shown here.";
            g.preface.push_back(extra);
            path = full_path(path.substr(0, slash + 1));
        }
    }
    if (!from_box || !extra.empty())
        SetWindowTextW(g.folder, path.c_str());
    std::wstring refused = refused_folder(path);
    if (!refused.empty()) {
        g.checked.clear();
        g.can_bind = false;
        set_title({});
        SendMessageW(g.list, LVM_DELETEALLITEMS, 0, 0);
        g.tips.clear();
        g.details_width = 0;
        layout();
        SetWindowTextW(g.heading, L"");
        set_notes(extra.empty() ? refused : extra + L"\r\n\r\n" + refused);
        g.preface.clear();
        enable_buttons();
        log_state("refused");
        return;
    }
    g.checked = path;
    set_title(path);
    start(Action::check, path);
}

// ---- Browse... -----------------------------------------------------------------

// The dialog opens on the folder in the box (BFFM_SETSELECTIONW, as
// Windows documents it; Wine 8.0 was seen to stop on a folder above a
// deep one under Z:\, where the person then goes on by hand).
int CALLBACK browse_callback(HWND dialog, UINT msg, LPARAM, LPARAM data)
{
    if (msg == BFFM_INITIALIZED && data)
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

void browse()
{
    std::wstring current = full_path(window_text(g.folder));
    BROWSEINFOW bi = {};
    bi.hwndOwner = g.window;
    bi.lpszTitle = L"Choose the folder of the program to bind (the folder its .exe is in):";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    bi.lpfn = browse_callback;
    bi.lParam = current.empty() ? 0 : reinterpret_cast<LPARAM>(current.c_str());
    PIDLIST_ABSOLUTE id = SHBrowseForFolderW(&bi);
    if (!id)
        return;
    // SHGetPathFromIDListW fills at most MAX_PATH characters: a folder
    // deeper than that can still be typed into the box.
    wchar_t path[MAX_PATH] = {};
    bool got = SHGetPathFromIDListW(id, path);
    CoTaskMemFree(id);
    if (got)
        choose(path, false);
}

// ---- the window ----------------------------------------------------------------

int text_width(const wchar_t* text)
{
    HDC dc = GetDC(g.window);
    HGDIOBJ old = SelectObject(dc, g.font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    SelectObject(dc, old);
    ReleaseDC(g.window, dc);
    return size.cx;
}

int button_width(HWND b)
{
    int w = text_width(window_text(b).c_str()) + 2 * g.unit;
    return w < 5 * g.unit ? 5 * g.unit : w;
}

// Every position from the font's line height, so the window scales with
// the system's font and DPI.
void layout()
{
    RECT rc;
    GetClientRect(g.window, &rc);
    const int u = g.unit, m = u * 3 / 4, h = u * 7 / 4, width = rc.right - rc.left, height = rc.bottom - rc.top;
    int label_w = text_width(window_text(g.label).c_str()) + u / 2;
    int browse_w = button_width(g.browse);
    int y = m;
    MoveWindow(g.label, m, y + (h - u) / 2, label_w, u + 2, TRUE);
    MoveWindow(g.browse, width - m - browse_w, y, browse_w, h, TRUE);
    int edit_x = m + label_w;
    MoveWindow(g.folder, edit_x, y, width - m - browse_w - u / 2 - edit_x, h, TRUE);
    y += h + m;
    int x = m;
    for (HWND b : {g.check, g.bind, g.undo}) {
        int w = button_width(b);
        MoveWindow(b, x, y, w, h, TRUE);
        x += w + u / 2;
    }
    y += h + m;
    MoveWindow(g.heading, m, y, width - 2 * m, 2 * u + 2, TRUE);
    y += 2 * u + m / 2;
    // The list and the notes share what is left, two parts to one: the
    // notes say where the DLLs went and what to do next.
    int rest = height - y - 2 * m;
    int notes_h = rest / 3 < 5 * u ? 5 * u : rest / 3;
    int list_h = rest - notes_h;
    if (list_h < 3 * u)
        list_h = 3 * u;
    MoveWindow(g.list, m, y, width - 2 * m, list_h, TRUE);
    MoveWindow(g.notes, m, y + list_h + m, width - 2 * m, notes_h, TRUE);
    // The columns share the list's width: 30% file, 14% result, the rest;
    // the details column grows to its widest text (the list then scrolls
    // sideways).
    int lw = width - 2 * m - GetSystemMetrics(SM_CXVSCROLL) - 4;
    int widths[3] = {lw * 30 / 100, lw * 14 / 100, lw - lw * 30 / 100 - lw * 14 / 100};
    if (widths[2] < g.details_width)
        widths[2] = g.details_width;
    for (int col = 0; col < 3; ++col)
        SendMessageW(g.list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), widths[col]);
}

HWND child(const wchar_t* cls, const wchar_t* text, DWORD style, int id, DWORD ex = 0)
{
    HWND h = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, g.window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(g.font), FALSE);
    return h;
}

void create_children()
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        g.font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (!g.font)
        g.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = GetDC(g.window);
    HGDIOBJ old = SelectObject(dc, g.font);
    TEXTMETRICW tm = {};
    if (GetTextMetricsW(dc, &tm) && tm.tmHeight > 0)
        g.unit = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(g.window, dc);

    g.label = child(L"STATIC", L"Program &folder:", SS_LEFT, kIdLabel);
    g.folder = child(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kIdFolder, WS_EX_CLIENTEDGE);
    SendMessageW(g.folder, EM_LIMITTEXT, 32767, 0);
    g.browse = child(L"BUTTON", L"B&rowse\u2026", WS_TABSTOP | BS_PUSHBUTTON, kIdBrowse);
    g.check = child(L"BUTTON", L"&Check", WS_TABSTOP | BS_DEFPUSHBUTTON, kIdCheck);
    g.bind = child(L"BUTTON", L"&Bind", WS_TABSTOP | BS_PUSHBUTTON, kIdBind);
    g.undo = child(L"BUTTON", L"&Undo", WS_TABSTOP | BS_PUSHBUTTON, kIdUndo);
    g.heading = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kIdHeading);
    g.list = child(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_NOSORTHEADER,
                   kIdList, WS_EX_CLIENTEDGE);
    SendMessageW(g.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    const wchar_t* columns[3] = {L"File", L"Result", L"Details"};
    for (int col = 0; col < 3; ++col) {
        LVCOLUMNW c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<wchar_t*>(columns[col]);
        c.cx = 100;
        c.iSubItem = col;
        SendMessageW(g.list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&c));
    }
    g.notes = child(L"EDIT", L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, kIdNotes,
                    WS_EX_CLIENTEDGE);
    set_notes(L"Choose the folder of the program to bind: type it above and press Check, press Browse\u2026, or"
              L" drop the folder on this window. Check shows what binding would do; nothing is written until you"
              L" press Bind. The originals are kept in a folder morvane-bind-backup inside the program's folder, and"
              L" Undo puts them back.");
    layout();
    enable_buttons();
}

void dropped(HDROP drop)
{
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::wstring path;
    if (count > 0) {
        UINT n = DragQueryFileW(drop, 0, nullptr, 0);
        path.assign(static_cast<std::size_t>(n) + 1, L'\0');
        n = DragQueryFileW(drop, 0, path.data(), n + 1);
        path.resize(n);
    }
    DragFinish(drop);
    if (path.empty() || g.busy)
        return;
    choose(path, false,
           count > 1 ? L"Only the first of the dropped items is shown: drop one program folder at a time." : L"");
}

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        g.window = w;
        create_children();
        DragAcceptFiles(w, TRUE);
        return 0;
    case WM_SIZE: layout(); return 0;
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        mm->ptMinTrackSize.x = 30 * g.unit;
        mm->ptMinTrackSize.y = 24 * g.unit;
        return 0;
    }
    case DM_GETDEFID: return MAKELRESULT(kIdCheck, DC_HASDEFID);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case kIdCheck: choose(window_text(g.folder), true); return 0;
        case kIdBrowse: browse(); return 0;
        case kIdBind:
            if (!g.checked.empty())
                start(Action::bind, g.checked);
            return 0;
        case kIdUndo:
            if (!g.checked.empty())
                start(Action::undo, g.checked);
            return 0;
        case kIdFolder:
            if (HIWORD(wp) == EN_CHANGE)
                enable_buttons();
            return 0;
        }
        break;
    case WM_DROPFILES: dropped(reinterpret_cast<HDROP>(wp)); return 0;
    case WM_NOTIFY: {
        // A row's whole text when the pointer rests on it: the details
        // column is often wider than the window. (Windows documents this
        // notification for LVS_EX_INFOTIP; Wine 8.0 showed no tip for it
        // under Xvfb, so the column also grows to its widest text.)
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lp);
        if (tip->hdr.hwndFrom == g.list && tip->hdr.code == LVN_GETINFOTIPW && tip->iItem >= 0
            && static_cast<std::size_t>(tip->iItem) < g.tips.size() && tip->cchTextMax > 0) {
            lstrcpynW(tip->pszText, g.tips[static_cast<std::size_t>(tip->iItem)].c_str(), tip->cchTextMax);
            return 0;
        }
        break;
    }
    case kMsgDone: finished(reinterpret_cast<Job*>(lp)); return 0;
    case WM_SETCURSOR:
        if (g.busy) {
            SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // A run in progress finishes first (each file is either original
        // or bound at any moment, but the table should say which).
        if (g.busy) {
            g.close_when_done = true;
            return 0;
        }
        DestroyWindow(w);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

} // namespace

// The first argument, when given, is the folder (or a file in it) shown at
// once, as if dropped on the window.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // The Browse dialog's new style needs OLE on this thread.
    OleInitialize(nullptr);

    wchar_t log[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(L"MORVANE_BIND_GUI_TEST_LOG", log, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        g.log_path = log;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc))
        return 1;
    HWND w = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             56 * g.unit, 40 * g.unit, nullptr, nullptr, instance, nullptr);
    if (!w)
        return 1;
    // The size above came before the font was measured: set it again.
    SetWindowPos(w, nullptr, 0, 0, 56 * g.unit, 40 * g.unit, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(w, show);
    UpdateWindow(w);

    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc >= 2)
        choose(argv[1], false);
    else
        log_state("start");
    if (argv)
        LocalFree(argv);
    SetFocus(g.folder);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(w, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    OleUninitialize();
    return static_cast<int>(msg.wParam);
}
