// SPDX-License-Identifier: GPL-3.0-or-later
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
        {true, true, true, ""},    {false, true, true, "beside"}, {false, false, true, "installed"},
        {false, false, false, ""}, {true, false, true, ""},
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

TEST_F(DataPath, ThePerUserFolderComesAfterTheCurrentOneAndBeforeTheProgramsFolders)
{
    const std::vector<std::string> folders = data_folders(program);
    const std::string user = root + "/home/.local/share/quorvel";
    fs::create_directories(user);
    struct Case {
        bool here, in_user, beside, installed;
        std::string expected;  // "" for the name itself
    };
    const Case cases[] = {
        {true, true, true, true, ""},
        {false, true, true, true, "user"},
        {false, true, false, false, "user"},
        {false, false, true, true, "beside"},
        {false, false, false, true, "installed"},
        {false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        for (const std::string& folder : {start, user, program, shipped})
            fs::remove(folder + "/search.par");
        if (c.here)
            write(start + "/search.par", "here");
        if (c.in_user)
            write(user + "/search.par", "user");
        if (c.beside)
            write(program + "/search.par", "beside");
        if (c.installed)
            write(shipped + "/search.par", "installed");
        const std::string found = data_file("search.par", user, folders);
        if (c.expected.empty())
            EXPECT_EQ(found, "search.par") << c.here << c.in_user << c.beside << c.installed;
        else
            EXPECT_EQ(read(found), c.expected) << found;
    }
    // A folder in the per-user folder's place is passed over.
    fs::create_directory(user + "/open_bk.dat");
    write(shipped + "/open_bk.dat", "book");
    EXPECT_EQ(read(data_file("open_bk.dat", user, folders)), "book");
}

TEST_F(DataPath, TheOneSearchOrderTakesThePerUserFolderFromTheEnvironment)
{
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string saved_data = old_data ? old_data : "";
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    fs::create_directories(root + "/data/quorvel");
    write(root + "/data/quorvel/lastgame.pgn", "mine");
    EXPECT_EQ(data_file("lastgame.pgn"), root + "/data/quorvel/lastgame.pgn");
    write(start + "/lastgame.pgn", "here");
    EXPECT_EQ(data_file("lastgame.pgn"), "lastgame.pgn");
    old_data ? setenv("XDG_DATA_HOME", saved_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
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

// Upgrades as a user meets them: the installed files change between starts
// of the game, and the per-user copies follow them unless the user changed
// them. Each step starts the game again from the start folder.
TEST_F(DataPath, UnchangedCopiesFollowTheInstalledFilesAndChangedOnesStay)
{
    const std::vector<std::string> folders = data_folders(program);
    const std::string user = root + "/home/.local/share/quorvel";
    const std::vector<std::string> own = {"search.par", "open_bk.dat"};
    const auto start_game = [&] {
        fs::current_path(start);
        std::string error;
        EXPECT_EQ(enter_work_folder("cpieces.dat", own, folders, user, &error), user);
        EXPECT_EQ(error, "");
    };
    write(shipped + "/cpieces.dat", "pieces");
    write(shipped + "/search.par", "parameters 1");
    write(shipped + "/open_bk.dat", "book 1");
    start_game();

    // An upgrade: both copies untouched, both follow.
    write(shipped + "/search.par", "parameters 2");
    write(shipped + "/open_bk.dat", "book 2");
    start_game();
    EXPECT_EQ(read(user + "/search.par"), "parameters 2");
    EXPECT_EQ(read(user + "/open_bk.dat"), "book 2");

    // The user edits the parameters and builds a book: neither is replaced
    // by the next upgrade, nor by the one after.
    write(user + "/search.par", "my parameters");
    write(user + "/open_bk.dat", "my book");
    for (const char* version : {"3", "4"}) {
        write(shipped + "/search.par", std::string("parameters ") + version);
        write(shipped + "/open_bk.dat", std::string("book ") + version);
        start_game();
        EXPECT_EQ(read(user + "/search.par"), "my parameters") << version;
        EXPECT_EQ(read(user + "/open_bk.dat"), "my book") << version;
    }

    // Going back to the shipped files: remove the copy, the next start
    // copies the installed file again, and it follows upgrades from then.
    fs::remove(user + "/search.par");
    start_game();
    EXPECT_EQ(read(user + "/search.par"), "parameters 4");
    write(shipped + "/search.par", "parameters 5");
    start_game();
    EXPECT_EQ(read(user + "/search.par"), "parameters 5");

    // Nothing but the copies and their checksums is left behind.
    for (const auto& entry : fs::directory_iterator(user)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "search.par" || name == "open_bk.dat" || name == "search.par.installed-sum" ||
                    name == "open_bk.dat.installed-sum")
            << name;
    }
}

TEST_F(DataPath, ACopyOfUnknownOriginIsTheUsersUnlessItEqualsTheInstalledFile)
{
    const std::vector<std::string> folders = data_folders(program);
    const std::string user = root + "/home/.local/share/quorvel";
    fs::create_directories(user);
    write(shipped + "/cpieces.dat", "pieces");
    write(shipped + "/search.par", "parameters 2");
    write(shipped + "/open_bk.dat", "book 2");
    // Copies from before checksums were kept: one equal to the installed
    // file, one not (an older file, or the user's: it cannot be told).
    write(user + "/search.par", "parameters 2");
    write(user + "/open_bk.dat", "book 1");
    std::string error;
    enter_work_folder("cpieces.dat", {"search.par", "open_bk.dat"}, folders, user, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(read(user + "/open_bk.dat"), "book 1");
    EXPECT_FALSE(fs::exists(installed_sum_file(user + "/open_bk.dat")));
    // The equal one is adopted, and so follows the next upgrade.
    write(shipped + "/search.par", "parameters 3");
    fs::current_path(start);
    enter_work_folder("cpieces.dat", {"search.par", "open_bk.dat"}, folders, user, &error);
    EXPECT_EQ(read(user + "/search.par"), "parameters 3");

    // A refresh that stopped after the copy, before its checksum: the copy
    // equals the installed file and is adopted again, not kept as the user's.
    write(user + "/search.par", "parameters 4");
    write(shipped + "/search.par", "parameters 4");
    fs::current_path(start);
    enter_work_folder("cpieces.dat", {"search.par"}, folders, user, &error);
    write(shipped + "/search.par", "parameters 5");
    fs::current_path(start);
    enter_work_folder("cpieces.dat", {"search.par"}, folders, user, &error);
    EXPECT_EQ(read(user + "/search.par"), "parameters 5");
    EXPECT_EQ(error, "");
}

TEST_F(DataPath, ReadersPassOverAnUntouchedCopyOfAnOlderInstalledFile)
{
    // The engine reads the per-user folder but never writes it: until the
    // game refreshes the copies, it takes the installed file in place of
    // an outdated one, and the user's own file always.
    const std::vector<std::string> folders = data_folders(program);
    const std::string user = root + "/home/.local/share/quorvel";
    write(shipped + "/cpieces.dat", "pieces");
    write(shipped + "/search.par", "parameters 1");
    write(shipped + "/open_bk.dat", "book 1");
    std::string error;
    enter_work_folder("cpieces.dat", {"search.par", "open_bk.dat"}, folders, user, &error);
    fs::current_path(start);
    EXPECT_EQ(data_file("search.par", user, folders), user + "/search.par");

    write(user + "/open_bk.dat", "my book");
    write(shipped + "/search.par", "parameters 2");
    write(shipped + "/open_bk.dat", "book 2");
    EXPECT_EQ(data_file("search.par", user, folders), shipped + "/search.par");
    EXPECT_EQ(data_file("open_bk.dat", user, folders), user + "/open_bk.dat");
    EXPECT_EQ(read(user + "/search.par"), "parameters 1") << "a reader changes nothing";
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
        EXPECT_EQ(enter_work_folder("cpieces.dat", {"search.par"}, folders, c.user_dir, &error), ".")
            << c.what;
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
        EXPECT_EQ(user_folder(), c.expected)
            << (c.home ? c.home : "-") << " " << (c.data_home ? c.data_home : "-");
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
