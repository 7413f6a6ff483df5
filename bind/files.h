// The binder's file layer: the few operations on files and folders that the
// command line and the folder mode need, behind one interface with a POSIX
// implementation (files_posix.cpp) and a Win32 one (files_win32.cpp).
//
// Paths are UTF-8 strings everywhere above this layer. The Win32 layer
// converts them to UTF-16 and calls only the W functions, with the "\\?\"
// prefix for absolute paths too long for the classic limit, so any name in
// any script works whatever the machine's ANSI code page is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mvbind::files {

// Why an operation failed: one line, plus what the advice depends on.
struct Error {
    std::string text;
    bool denied = false;       // access denied / read-only: no right to write there
    bool is_directory = false; // a folder where a file was expected
    bool not_found = false;
};

enum class Kind { none, file, directory, other };

// What is at `path` (links followed).
Kind kind(const std::string& path);

// Reads the whole file; files above `limit` bytes are refused.
bool read_file(const std::string& path, std::vector<std::uint8_t>& data, Error& error,
               std::uint64_t limit = 0x7fffffff);

// Puts `data` at `target` through a new temporary file beside it and a
// rename over `target`, so that `target` is always either its old content
// or the new one, never a part (also when the process is killed). The new
// file takes the permission bits of `mode_of` (POSIX), or of `target` when
// `mode_of` is empty and `target` exists.
bool write_atomic(const std::string& target, const std::vector<std::uint8_t>& data, Error& error,
                  const std::string& mode_of = {});

// Renames `from` to `to`, replacing `to` when it exists.
bool rename_replace(const std::string& from, const std::string& to, Error& error);

bool remove_file(const std::string& path, Error& error);

// Creates the folder and the missing folders above it; true when it exists.
bool make_folders(const std::string& path, Error& error);

// Removes an empty folder; false (without harm) when it is not empty.
bool remove_empty_folder(const std::string& path);

// Every regular file under `folder` and its subfolders, as paths relative
// to `folder` with '/' between the parts, sorted. Subfolders named in
// `skip` (relative, '/'-separated) are not entered; links to folders (and
// junctions) are not followed.
bool list_files(const std::string& folder, const std::vector<std::string>& skip, std::vector<std::string>& out,
                Error& error);

// One folder's entries (not "." and ".."): regular files, and folders
// that may be entered; links to folders, junctions and devices are left
// out. The system's part of list_files().
struct FolderEntry {
    std::string name;
    bool folder = false;
};
bool list_folder(const std::string& dir, std::vector<FolderEntry>& entries, Error& error);

// Whether the two paths name the same file.
bool same_file(const std::string& a, const std::string& b);

// The folder of the running program (where the kit's DLLs lie beside the
// tool), or an empty string.
std::string program_folder();

// The system's separator, for what the user reads.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

#ifdef _WIN32
// UTF-8 and UTF-16, as the W functions take text; invalid input gives an
// empty string.
std::wstring utf16(const std::string& s);
std::string utf8(const wchar_t* w, std::size_t units);
inline std::string utf8(const std::wstring& w) { return utf8(w.data(), w.size()); }
#endif

// Path helpers on UTF-8 strings; both separators count on Windows.
std::string join(const std::string& folder, const std::string& relative);
std::string parent(const std::string& path);    // "" for a bare name
std::string base_name(const std::string& path);
// `relative` ('/'-separated) with the system's separator.
std::string native(const std::string& relative);

// `path` as a command line takes it: in double quotes when it holds a
// space or a character a shell or cmd.exe reads otherwise, so a command
// the tool suggests can be typed as it stands.
std::string command_arg(const std::string& path);

// Whether a path lies in a "Program Files" folder (any letter case), where
// Windows lets only administrators write.
bool in_program_files(const std::string& path);

} // namespace mvbind::files
