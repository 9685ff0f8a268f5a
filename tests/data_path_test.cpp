// Where the programs find their data files, and the per-user folder of an
// installed game: on a real folder tree of an installed copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/data_path.h"

namespace fs = std::filesystem;

namespace {

// A temporary tree: an installed copy under prefix/ (the program folder
// prefix/games, the data in prefix/share/games/quorvel), a folder to start
// in, and a home folder. The test runs in the start folder.
class DataPath : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/quorvel_data_path_XXXXXX";
        root = mkdtemp(name);
        program = root + "/prefix/games";
        shipped = root + "/prefix/share/games/quorvel";
        start = root + "/start";
        for (const std::string& folder : {program, shipped, start})
            fs::create_directories(folder);
        old_folder = fs::current_path();
        fs::current_path(start);
    }
    void TearDown() override
    {
        fs::current_path(old_folder);
        fs::remove_all(root);
    }

    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string root, program, shipped, start;
    fs::path old_folder;
};

}  // namespace

TEST_F(DataPath, TheCurrentFolderFirstThenBesideTheProgramThenTheInstalledData)
{
    const std::vector<std::string> folders = data_folders(program);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(fs::path(folders[1]), fs::path(shipped));

    struct Case {
        bool here, beside, installed;
        std::string expected;  // "" for the name itself
    };
    const Case cases[] = {
        {true, true, true, ""},      {false, true, true, "beside"}, {false, false, true, "installed"},
        {false, false, false, ""},   {true, false, true, ""},
    };
    for (const Case& c : cases) {
        for (const std::string& folder : {start, program, shipped})
            fs::remove(folder + "/search.par");
        if (c.here)
            write(start + "/search.par", "here");
        if (c.beside)
            write(program + "/search.par", "beside");
        if (c.installed)
            write(shipped + "/search.par", "installed");
        const std::string found = data_file("search.par", folders);
        if (c.expected.empty())
            EXPECT_EQ(found, "search.par") << c.here << c.beside << c.installed;
        else
            EXPECT_EQ(read(found), c.expected) << found;
    }
    // Only a regular file counts outside the current folder.
    fs::create_directory(program + "/open_bk.dat");
    write(shipped + "/open_bk.dat", "book");
    EXPECT_EQ(read(data_file("open_bk.dat", folders)), "book");
}

TEST_F(DataPath, TheInstalledGameWorksInThePerUserFolderAndKeepsTheUsersFiles)
{
    const std::vector<std::string> folders = data_folders(program);
    const std::string user = root + "/home/.local/share/quorvel";
    write(shipped + "/cpieces.dat", "pieces");
    write(shipped + "/search.par", "shipped parameters");
    write(shipped + "/open_bk.dat", "shipped book");

    // First start: the folder is made and given the shipped files.
    std::string error;
    EXPECT_EQ(enter_work_folder("cpieces.dat", {"search.par", "open_bk.dat"}, folders, user, &error), user);
    EXPECT_EQ(error, "");
    EXPECT_EQ(fs::current_path(), fs::path(user));
    EXPECT_EQ(read(user + "/search.par"), "shipped parameters");
    EXPECT_EQ(read(user + "/open_bk.dat"), "shipped book");
    EXPECT_FALSE(fs::exists(user + "/cpieces.dat")) << "read-only data stays in the installed folder";
    EXPECT_EQ(read(data_file("cpieces.dat", folders)), "pieces");
    EXPECT_TRUE(fs::is_empty(start));

    // Later starts: the user's own files stay, a removed one comes back.
    write(user + "/search.par", "my parameters");
    fs::remove(user + "/open_bk.dat");
    fs::current_path(start);
    EXPECT_EQ(enter_work_folder("cpieces.dat", {"search.par", "open_bk.dat"}, folders, user, &error), user);
    EXPECT_EQ(read(user + "/search.par"), "my parameters");
    EXPECT_EQ(read(user + "/open_bk.dat"), "shipped book");
    EXPECT_EQ(error, "");
}

TEST_F(DataPath, TheGameStaysInTheCurrentFolderWhenItMust)
{
    const std::vector<std::string> folders = data_folders(program);
    const std::string user = root + "/home/.local/share/quorvel";
    struct Case {
        const char* what;
        const char* here;  // the file in the current folder, or nullptr
        bool pieces_installed;
        std::string user_dir;
        bool error;
    };
    const Case cases[] = {
        {"the current folder has the pieces", "cpieces.dat", true, user, false},
        {"the current folder has the user's parameters", "search.par", true, user, false},
        {"a build-tree program with no installed copy", nullptr, false, user, false},
        {"no home folder", nullptr, true, "", true},
        {"the per-user folder cannot be made", nullptr, true, root + "/a_file/quorvel", true},
    };
    write(root + "/a_file", "");
    for (const Case& c : cases) {
        for (const char* name : {"cpieces.dat", "search.par"})
            fs::remove(start + "/" + name);
        fs::remove(shipped + "/cpieces.dat");
        if (c.here)
            write(start + "/" + c.here, "");
        if (c.pieces_installed)
            write(shipped + "/cpieces.dat", "");
        std::string error;
        EXPECT_EQ(enter_work_folder("cpieces.dat", {"search.par"}, folders, c.user_dir, &error), ".") << c.what;
        EXPECT_EQ(!error.empty(), c.error) << c.what << ": " << error;
        EXPECT_EQ(fs::current_path(), fs::path(start)) << c.what;
        EXPECT_FALSE(fs::exists(user)) << c.what;
    }
}

TEST(UserFolder, FollowsTheBaseDirectoryRules)
{
    const char* old_home = std::getenv("HOME");
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string saved_home = old_home ? old_home : "", saved_data = old_data ? old_data : "";
    struct Case {
        const char* home;
        const char* data_home;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/ann", nullptr, "/home/ann/.local/share/quorvel"},
        {"/home/ann", "/data/ann", "/data/ann/quorvel"},
        {"/home/ann", "relative", "/home/ann/.local/share/quorvel"},
        {"/home/ann", "", "/home/ann/.local/share/quorvel"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        c.data_home ? setenv("XDG_DATA_HOME", c.data_home, 1) : unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(user_folder(), c.expected) << (c.home ? c.home : "-") << " " << (c.data_home ? c.data_home : "-");
    }
    old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
    old_data ? setenv("XDG_DATA_HOME", saved_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

TEST_F(DataPath, TheNoteSaysWhereAFileWasReadOrWhyNot)
{
    write(start + "/search.par", "");
    write(shipped + "/open_bk.dat", "");
    fs::create_directory(start + "/cpieces.dat");
    struct Case {
        std::string name, path, expected;
    };
    const Case cases[] = {
        {"search.par", "search.par", "search.par read from the current folder"},
        {"open_bk.dat", shipped + "/open_bk.dat", "open_bk.dat read from " + shipped + "/open_bk.dat"},
        {"open_bk.dat", "open_bk.dat", "open_bk.dat not found"},
        {"cpieces.dat", "cpieces.dat", "cpieces.dat in the current folder is not a regular file: not read"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data_file_note(c.name, c.path), c.expected);
}
