// The file layer on POSIX systems: paths are the UTF-8 bytes as given.
#ifndef _WIN32
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace mvbind::files {

namespace {

Error from_errno(const std::string& what, int e)
{
    Error error;
    error.text = what + ": " + std::strerror(e);
    error.denied = e == EACCES || e == EPERM || e == EROFS;
    error.is_directory = e == EISDIR;
    error.not_found = e == ENOENT;
    return error;
}

} // namespace

Kind kind(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Kind::none;
    if (S_ISREG(st.st_mode))
        return Kind::file;
    if (S_ISDIR(st.st_mode))
        return Kind::directory;
    return Kind::other;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& data, Error& error, std::uint64_t limit)
{
    if (kind(path) == Kind::directory) {
        error = Error{"is a folder, not a file", false, true, false};
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = from_errno("cannot open", errno);
        return false;
    }
    data.clear();
    std::uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = from_errno("cannot read", errno);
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
    ::close(fd);
    return ok;
}

bool write_atomic(const std::string& target, const std::vector<std::uint8_t>& data, Error& error,
                  const std::string& mode_of)
{
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".mvbind-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = from_errno("cannot create a temporary file beside it", errno);
        return false;
    }
    struct stat st;
    const std::string& model = mode_of.empty() ? target : mode_of;
    if (::stat(model.c_str(), &st) == 0)
        (void)::fchmod(fd, st.st_mode & 07777);
    std::size_t done = 0;
    while (done < data.size()) {
        std::size_t chunk = std::min<std::size_t>(data.size() - done, 1u << 20);
        ssize_t n = ::write(fd, data.data() + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = from_errno("cannot write", n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        error = from_errno("cannot write", errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = from_errno("cannot replace", errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool rename_replace(const std::string& from, const std::string& to, Error& error)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = from_errno("cannot rename", errno);
    return false;
}

bool remove_file(const std::string& path, Error& error)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    error = from_errno("cannot remove", errno);
    return false;
}

bool make_folders(const std::string& path, Error& error)
{
    if (path.empty() || kind(path) == Kind::directory)
        return true;
    std::string up = parent(path);
    if (!up.empty() && up != path && !make_folders(up, error))
        return false;
    if (::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && kind(path) == Kind::directory))
        return true;
    error = from_errno("cannot create the folder " + path, errno);
    return false;
}

bool remove_empty_folder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

namespace {

bool walk(const std::string& root, const std::string& rel, const std::vector<std::string>& skip,
          std::vector<std::string>& out, Error& error, int depth)
{
    if (depth > 64) {
        error = Error{"folders nested too deep under " + root, false, false, false};
        return false;
    }
    std::string dir = rel.empty() ? root : join(root, rel);
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        error = from_errno("cannot list " + dir, errno);
        return false;
    }
    std::vector<std::pair<std::string, bool>> entries; // name, is a folder
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string child = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (::lstat(join(root, child).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            entries.emplace_back(child, true);
        else if (S_ISREG(st.st_mode))
            entries.emplace_back(child, false);
    }
    ::closedir(d);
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
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

std::string program_folder()
{
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return {};
    return parent(std::string(buf, static_cast<std::size_t>(n)));
}

} // namespace mvbind::files
#endif
