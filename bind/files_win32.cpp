// The file layer on Windows: every path goes to the W functions as UTF-16,
// so names in any script work whatever the machine's ANSI code page.
// Absolute paths that reach the classic limit get the \\?\ prefix (and
// relative ones are made absolute first, as that prefix requires), so the
// tool also works in folders nested beyond MAX_PATH; its manifest declares
// longPathAware for the system functions that honour it.
#ifdef _WIN32
#include "files.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace mvbind::files {

namespace {

std::wstring widen(const std::string& s)
{
    if (s.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const wchar_t* w, std::size_t len)
{
    if (len == 0)
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
    return s;
}

// The UTF-16 path the W functions get. Below the limit the path goes as
// given (relative paths stay relative to the current folder); from the
// limit on it is made absolute and given the \\?\ (or \\?\UNC\) prefix,
// under which the system does no further parsing, so '/' is turned into
// '\' first. 248 is CreateDirectoryW's limit, the lowest of the limits.
std::wstring wpath(const std::string& path)
{
    std::wstring w = widen(path);
    if (w.size() < 248 || w.rfind(L"\\\\?\\", 0) == 0)
        return w;
    std::replace(w.begin(), w.end(), L'/', L'\\');
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return w;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    full.resize(n);
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The words of the POSIX tool for the errors a user meets, so that both
// tools say the same thing (and in English on every Windows); other codes
// get the system's text.
struct Words {
    DWORD code;
    const char* text;
};
constexpr Words kWords[] = {
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_WRITE_PROTECT, "Read-only file system"},
    {ERROR_SHARING_VIOLATION, "Permission denied (the file is in use by another program)"},
    {ERROR_LOCK_VIOLATION, "Permission denied (the file is in use by another program)"},
    {ERROR_DISK_FULL, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, "No space left on device"},
    {ERROR_FILE_EXISTS, "File exists"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_INVALID_NAME, "Invalid argument"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_DIRECTORY, "Not a directory"},
};
constexpr bool every_code_worded()
{
    for (const Words& w : kWords)
        if (w.code == 0 || w.text == nullptr || w.text[0] == '\0')
            return false;
    return true;
}
static_assert(every_code_worded());

std::string message(DWORD code)
{
    for (const Words& w : kWords)
        if (w.code == code)
            return w.text;
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                 | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string s;
    if (n && buf) {
        while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ' || buf[n - 1] == L'.'))
            --n;
        s = narrow(buf, n);
    }
    if (buf)
        LocalFree(buf);
    if (s.empty())
        s = "error " + std::to_string(code);
    return s;
}

Error from_last(const std::string& what, DWORD code = GetLastError())
{
    Error error;
    error.text = what + ": " + message(code);
    error.denied = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_SHARING_VIOLATION
        || code == ERROR_PRIVILEGE_NOT_HELD;
    error.not_found = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return error;
}

} // namespace

Kind kind(const std::string& path)
{
    DWORD a = GetFileAttributesW(wpath(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return Kind::none;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        return Kind::directory;
    if (a & FILE_ATTRIBUTE_DEVICE)
        return Kind::other;
    return Kind::file;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& data, Error& error, std::uint64_t limit)
{
    if (kind(path) == Kind::directory) {
        error = Error{"is a folder, not a file", false, true, false};
        return false;
    }
    HANDLE h = CreateFileW(wpath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = from_last("cannot open");
        return false;
    }
    data.clear();
    bool ok = true;
    std::uint8_t buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            error = from_last("cannot read");
            ok = false;
            break;
        }
        if (n == 0)
            break;
        data.insert(data.end(), buf, buf + n);
        if (data.size() > limit) {
            error = Error{"file too large for a 32-bit image", false, false, false};
            ok = false;
            break;
        }
    }
    CloseHandle(h);
    return ok;
}

bool write_atomic(const std::string& target, const std::vector<std::uint8_t>& data, Error& error,
                  const std::string& mode_of)
{
    (void)mode_of; // Windows keeps no permission bits in the file; its folder's ACL applies
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring temp;
    DWORD code = 0;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = wpath(target + ".mvbind-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt)
                     + ".tmp");
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        code = GetLastError();
        if (h == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = from_last("cannot create a temporary file beside it", code);
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
        DWORD n = 0;
        if (!WriteFile(h, data.data() + done, chunk, &n, nullptr) || n == 0) {
            error = from_last("cannot write");
            CloseHandle(h);
            DeleteFileW(temp.c_str());
            return false;
        }
        done += n;
    }
    if (!CloseHandle(h)) {
        error = from_last("cannot write");
        DeleteFileW(temp.c_str());
        return false;
    }
    if (!MoveFileExW(temp.c_str(), wpath(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = from_last("cannot replace");
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool rename_replace(const std::string& from, const std::string& to, Error& error)
{
    if (MoveFileExW(wpath(from).c_str(), wpath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = from_last("cannot rename");
    return false;
}

bool remove_file(const std::string& path, Error& error)
{
    if (DeleteFileW(wpath(path).c_str()))
        return true;
    error = from_last("cannot remove");
    return false;
}

bool make_folders(const std::string& path, Error& error)
{
    if (path.empty() || kind(path) == Kind::directory)
        return true;
    std::string up = parent(path);
    if (!up.empty() && up != path && !make_folders(up, error))
        return false;
    if (CreateDirectoryW(wpath(path).c_str(), nullptr) || kind(path) == Kind::directory)
        return true;
    error = from_last("cannot create the folder " + path);
    return false;
}

bool remove_empty_folder(const std::string& path) { return RemoveDirectoryW(wpath(path).c_str()) != 0; }

namespace {

bool walk(const std::string& root, const std::string& rel, const std::vector<std::string>& skip,
          std::vector<std::string>& out, Error& error, int depth)
{
    if (depth > 64) {
        error = Error{"folders nested too deep under " + root, false, false, false};
        return false;
    }
    std::string dir = rel.empty() ? root : join(root, rel);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(wpath(join(dir, "*")).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return true; // an empty folder (no "." on a drive's root)
        error = from_last("cannot list " + dir, code);
        return false;
    }
    std::vector<std::pair<std::string, bool>> entries;
    do {
        std::string name = narrow(fd.cFileName, wcslen(fd.cFileName));
        if (name.empty() || name == "." || name == "..")
            continue;
        std::string child = rel.empty() ? name : rel + "/" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Junctions and links to folders are not entered: they may
            // lead out of the folder or in a circle.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                entries.emplace_back(child, true);
        } else if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)) {
            entries.emplace_back(child, false);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    for (const auto& [child, folder] : entries) {
        if (!folder)
            out.push_back(child);
        else if (std::find(skip.begin(), skip.end(), child) == skip.end()
                 && !walk(root, child, skip, out, error, depth + 1))
            return false;
    }
    return true;
}

} // namespace

bool list_files(const std::string& folder, const std::vector<std::string>& skip, std::vector<std::string>& out,
                Error& error)
{
    out.clear();
    if (!walk(folder, {}, skip, out, error, 0))
        return false;
    std::sort(out.begin(), out.end());
    return true;
}

bool same_file(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    auto id = [](const std::string& p, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = CreateFileW(wpath(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return id(a, ia) && id(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber
        && ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string program_folder()
{
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0 || n >= buf.size())
        return {};
    std::string path = narrow(buf.data(), n);
    if (path.rfind("\\\\?\\", 0) == 0 && path.rfind("\\\\?\\UNC\\", 0) != 0)
        path = path.substr(4);
    return parent(path);
}

} // namespace mvbind::files
#endif
