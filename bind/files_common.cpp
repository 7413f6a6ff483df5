// The file layer's path helpers, the same on every system.
#include "files.h"

#include <algorithm>

namespace mvbind::files {

namespace {

bool is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool walk(const std::string& root, const std::string& rel, const std::vector<std::string>& skip,
          std::vector<std::string>& out, Error& error, int depth)
{
    if (depth > 64) {
        error = Error{"folders nested too deep under " + root, false, false, false};
        return false;
    }
    std::vector<FolderEntry> entries;
    if (!list_folder(rel.empty() ? root : join(root, rel), entries, error))
        return false;
    for (const FolderEntry& e : entries) {
        std::string child = rel.empty() ? e.name : rel + "/" + e.name;
        if (!e.folder)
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

std::string join(const std::string& folder, const std::string& relative)
{
    if (folder.empty() || folder == ".")
        return native(relative);
    if (is_separator(folder.back()))
        return folder + native(relative);
    return folder + kSeparator + native(relative);
}

std::string parent(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 1 && is_separator(path[end - 1]))
        --end;
    std::size_t i = end;
    while (i > 0 && !is_separator(path[i - 1]))
        --i;
    if (i == 0)
        return {};
    std::size_t cut = i - 1; // the separator before the last part
    while (cut > 0 && is_separator(path[cut - 1]))
        --cut;
    // The root keeps its separator: "/", "C:\".
    if (cut == 0 || (cut == 2 && path[1] == ':'))
        return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

std::string base_name(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 1 && is_separator(path[end - 1]))
        --end;
    std::size_t i = end;
    while (i > 0 && !is_separator(path[i - 1]))
        --i;
    return path.substr(i, end - i);
}

std::string native(const std::string& relative)
{
    std::string s = relative;
    std::replace(s.begin(), s.end(), '/', kSeparator);
    return s;
}

std::string command_arg(const std::string& path)
{
    if (!path.empty() && path.find_first_of(" \t&()[]{}^=;!'+,`~|<>\"$*?#%") == std::string::npos)
        return path;
    return "\"" + path + "\"";
}

bool in_program_files(const std::string& path)
{
    std::string s;
    for (char c : path)
        s += is_separator(c) ? '/' : lower(c);
    s += '/';
    return s.find("/program files/") != std::string::npos || s.find("/program files (x86)/") != std::string::npos;
}

} // namespace mvbind::files
