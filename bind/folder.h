// Binding a whole program folder in place, checking what that would do,
// and undoing it, as functions that return a table of rows: the command
// line prints the table, a window can show it.
//
// Binding walks FOLDER and its subfolders, binds in place every PE32
// program and DLL that has something to bind, and skips, with one reason
// each, what it must not touch. Every original it changes is first copied
// into one backup folder inside FOLDER (kBackupFolder), whose record
// (kRecordName) says what was done; the record is rewritten atomically
// before and after each file, so a run killed at any point leaves every
// file either original or bound and the undo exact. The kit's DLLs that
// the bound files import (read from their import directories, with the
// DLLs those import in turn) are copied from the kit's folder into the
// folders the programs load them from.
//
// Undo puts back every original byte for byte from the record and removes
// the DLLs it copied, when they are unchanged.
//
// A single file is handled the same way: its backup folder is the one in
// the file's own folder.
#pragma once

#include "rebind.h"

#include <string>
#include <vector>

namespace mvbind {

inline constexpr char kBackupFolder[] = "morvane-bind-backup";
inline constexpr char kRecordName[] = "record.txt";

// What one row of the table says.
enum class RowKind {
    bound,        // bound in place (or: would be, when checking)
    skipped,      // left as it is, `text` says why
    dll_copied,   // a kit DLL copied into a folder (or: would be)
    dll_present,  // the folder already has it, of this version
    dll_replaced, // another version was there: kept in the backup, replaced (or: would be)
    dll_removed,  // undo removed a DLL it had copied
    dll_kept,     // undo left a DLL it had copied, changed since (text says so)
    restored,     // undo gave back the original
    unchanged,    // undo: the file was already the original
    failed,       // an error for this file; `text` says what and what to do
};

struct Row {
    std::string file; // relative to the folder, with the system's separator
    RowKind kind = RowKind::skipped;
    std::string text; // the reason, the counts, the DLLs, the error
};

struct FolderReport {
    std::string folder;                 // as given
    std::vector<Row> rows;
    std::vector<std::string> warnings;  // one line each, without "warning: "
    std::vector<std::string> notes;     // advice: where DLLs went, what to do next
    bool ok = true;                     // false when something failed (exit code 1)
    bool checked_only = false;          // a check: nothing was written
    std::size_t bound = 0, skipped = 0, failed = 0, restored = 0;
};

struct FolderOptions {
    Options bind;            // the binding options (default binding when untouched)
    std::string kit_folder;  // where morvane.dll and its companions lie (the tool's folder)
    // Only this file of the folder ('/'-separated, relative); empty: all.
    std::string only_file;
    // Test hook: stop (as if killed) after this many files have been
    // written; 0: never.
    int stop_after = 0;
};

// What binding the folder would do, and whether the DLLs are present and
// of this version. Writes nothing.
FolderReport check_folder(const std::string& folder, const FolderOptions& options);

// Binds the folder in place (see above).
FolderReport bind_folder(const std::string& folder, const FolderOptions& options);

// Undoes what the folder's record says was done. With `only_file`
// ('/'-separated, relative), that file alone.
FolderReport undo_folder(const std::string& folder, const std::string& only_file = {});

// The word a row's result begins with: "bound", "would bind", "skipped"...
const char* row_verb(RowKind kind, bool checked_only);

// The report as the command line prints it: a table (file, result), then
// the warnings and notes. `dry` words the rows as "would".
std::string format_report(const FolderReport& report);

// The kit DLLs (morvane*.dll) an image imports, with those they import in
// turn as found in `kit_folder` (each kit DLL needs at least morvane.dll,
// which the others are built on), sorted with morvane.dll first.
std::vector<std::string> needed_dlls(const PeImage& img, const std::string& kit_folder);

// "morvane.dll", "morvane.dll and morvane-nls.dll", "a, b and c".
std::string name_list(const std::vector<std::string>& names);

} // namespace mvbind
