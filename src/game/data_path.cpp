// SPDX-License-Identifier: GPL-3.0-or-later
// The data-file locator and the per-user folder.
#include "game/data_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "game/whole_file.h"

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why the file cannot be opened for reading ("Permission denied"); "" when
// it can. It is opened without waiting, as the readers open their files.
std::string read_error(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    return "";
}

// Copies a file whole or not at all: into a temporary beside the target,
// then renamed onto it.
bool copy_whole(const std::string& from, const std::string& to)
{
    const std::string temporary = to + ".tmp";
    std::error_code e;
    if (!fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, e)) {
        fs::remove(temporary, e);
        return false;
    }
    fs::permissions(
        temporary,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, e);
    if (std::rename(temporary.c_str(), to.c_str()) != 0) {
        fs::remove(temporary, e);
        return false;
    }
    return true;
}

// The largest data file whose checksum is taken; the shipped ones are far
// smaller, and a larger file in the per-user folder is the user's own.
constexpr std::size_t MAX_SUM_BYTES = 256u << 20;

// The checksum of a data file; a fast hash that any edit changes is
// enough to tell an untouched copy.
std::string file_sum(const std::string& path) { return file_checksum(path, MAX_SUM_BYTES); }

// The checksum recorded beside a per-user copy, or "" when there is none.
std::string recorded_sum(const std::string& copy)
{
    std::string text;
    if (!read_small_file(installed_sum_file(copy), 100, text, nullptr))
        return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The first regular file of the name in the folders, or "".
std::string shipped_file(const std::string& name, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        const std::string path = (fs::path(folder) / name).string();
        if (is_regular_file(path))
            return path;
    }
    return "";
}

// Whether a per-user copy is one the user has not changed of an installed
// file that has changed since: such a copy is the old shipped file, and
// the installed one is what the user is meant to have.
bool stale_copy(const std::string& copy, const std::string& installed)
{
    if (installed.empty())
        return false;
    const std::string recorded = recorded_sum(copy);
    return !recorded.empty() && file_sum(copy) == recorded && file_sum(installed) != recorded;
}

// Brings one per-user copy in step with the installed file: made when
// missing, replaced when it is an unchanged copy of an older installed
// file, and otherwise left as the user's. Returns "" or what went wrong.
std::string refresh_copy(const std::string& installed, const std::string& copy)
{
    const std::string installed_sum = file_sum(installed);
    if (installed_sum.empty())
        return "cannot read " + installed;
    if (exists(copy)) {
        const std::string copy_sum = file_sum(copy);
        const bool same = copy_sum == installed_sum;
        if (!same && (copy_sum.empty() || copy_sum != recorded_sum(copy)))
            return "";  // changed by the user (or never ours): theirs to keep
        // An identical copy only needs its checksum recorded, which also
        // mends a refresh that stopped between the copy and the checksum.
        if (same && recorded_sum(copy) == installed_sum)
            return "";
        if (!same && !copy_whole(installed, copy))
            return "cannot copy " + installed + " into " + fs::path(copy).parent_path().string();
    } else if (!copy_whole(installed, copy)) {
        return "cannot copy " + installed + " into " + fs::path(copy).parent_path().string();
    }
    // Written after the copy: a copy without its checksum is taken for the
    // user's, so an interrupted refresh never replaces a changed file.
    if (!write_file_whole(installed_sum_file(copy), installed_sum + "\n"))
        return "cannot write " + installed_sum_file(copy);
    return "";
}

}  // namespace

std::string installed_sum_file(const std::string& copy) { return copy + ".installed-sum"; }

std::string program_folder()
{
    std::error_code e;
    const fs::path self = fs::read_symlink("/proc/self/exe", e);
    return e ? std::string() : self.parent_path().string();
}

std::vector<std::string> data_folders(const std::string& program_dir)
{
    if (program_dir.empty())
        return {};
    return {program_dir, (fs::path(program_dir).parent_path() / "share" / "games" / "quorvel").string()};
}

std::string data_file(const std::string& name)
{
    return data_file(name, user_folder(), data_folders(program_folder()));
}

std::string data_file(const std::string& name, const std::vector<std::string>& folders)
{
    return data_file(name, "", folders);
}

std::string data_file(const std::string& name, const std::string& user_dir,
                      const std::vector<std::string>& folders)
{
    // Whatever the current folder holds under the name is its to read, a
    // damaged or odd file included: the readers report on those themselves.
    if (exists(name))
        return name;
    const std::string installed = shipped_file(name, folders);
    if (!user_dir.empty()) {
        const std::string copy = (fs::path(user_dir) / name).string();
        // Only the game refreshes its copies; until it runs again, a reader
        // takes the installed file in place of an outdated untouched copy.
        if (is_regular_file(copy) && !stale_copy(copy, installed))
            return copy;
    }
    return installed.empty() ? name : installed;
}

std::string data_file_note(const std::string& name, const std::string& path, const std::string& unread)
{
    if (!exists(path))
        return name + " not found";
    const std::string where = path == name ? std::string("the current folder") : path;
    // The readers take regular files only.
    if (!is_regular_file(path))
        return name + " in " + where + " is not a regular file: not read";
    // A file that is there may still be closed to this user.
    if (const std::string why = read_error(path); !why.empty())
        return name + " in " + where + " cannot be read: " + why + (unread.empty() ? "" : "; " + unread);
    return name + " read from " + where;
}

std::string user_folder()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // The base directory rules take only an absolute path.
    if (data_home && data_home[0] == '/')
        return (fs::path(data_home) / "quorvel").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return (fs::path(home) / ".local" / "share" / "quorvel").string();
    return "";
}

std::string work_folder(const std::string& needed, const std::vector<std::string>& own,
                        const std::vector<std::string>& folders, const std::string& user_dir)
{
    bool here = exists(needed);
    for (const std::string& name : own)
        here = here || exists(name);
    if (here || data_file(needed, folders) == needed)
        return ".";
    return user_dir.empty() ? "." : user_dir;
}

std::string enter_work_folder(const std::string& needed, const std::vector<std::string>& own,
                              const std::vector<std::string>& folders, const std::string& user_dir,
                              std::string* error)
{
    if (work_folder(needed, own, folders, user_dir) == ".") {
        if (user_dir.empty() && !exists(needed) && data_file(needed, folders) != needed)
            *error = "no per-user folder: neither HOME nor XDG_DATA_HOME is set";
        return ".";
    }
    std::error_code e;
    fs::create_directories(user_dir, e);
    if (e || !fs::is_directory(user_dir)) {
        *error = "cannot make the folder " + user_dir;
        return ".";
    }
    for (const std::string& name : own) {
        const std::string installed = shipped_file(name, folders);
        if (installed.empty())
            continue;
        const std::string problem = refresh_copy(installed, (fs::path(user_dir) / name).string());
        if (!problem.empty())
            *error = problem;
    }
    if (chdir(user_dir.c_str()) != 0) {
        *error = "cannot enter the folder " + user_dir;
        return ".";
    }
    return user_dir;
}
