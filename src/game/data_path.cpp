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
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read, e);
    if (std::rename(temporary.c_str(), to.c_str()) != 0) {
        fs::remove(temporary, e);
        return false;
    }
    return true;
}

}  // namespace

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

std::string data_file(const std::string& name) { return data_file(name, data_folders(program_folder())); }

std::string data_file(const std::string& name, const std::vector<std::string>& folders)
{
    // Whatever the current folder holds under the name is its to read, a
    // damaged or odd file included: the readers report on those themselves.
    if (exists(name))
        return name;
    for (const std::string& folder : folders) {
        const std::string path = (fs::path(folder) / name).string();
        if (is_regular_file(path))
            return path;
    }
    return name;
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
        const std::string target = (fs::path(user_dir) / name).string();
        const std::string source = data_file(name, folders);
        if (exists(target) || source == name)
            continue;
        if (!copy_whole(source, target))
            *error = "cannot copy " + source + " into " + user_dir;
    }
    if (chdir(user_dir.c_str()) != 0) {
        *error = "cannot enter the folder " + user_dir;
        return ".";
    }
    return user_dir;
}
