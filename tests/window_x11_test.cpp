// SPDX-License-Identifier: GPL-3.0-or-later
// The game as a person plays it: the real program in a window of a virtual
// X server (Xvfb), driven by clicks and keys sent with xdotool.
//
// The waits below are bounded polls for something the program does (a
// window appears, a file is written, the process ends); nothing is timed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "board/board.h"
#include "front/front.h"
#include "notation/notation.h"
#include "test_util.h"

#include <allegro.h>

// Xlib after Allegro, so that its macros (None, Status, Bool, ...) stay
// out of Allegro's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <zlib.h>

namespace {

constexpr auto POLL = std::chrono::milliseconds(50);
constexpr int PATIENCE_SECONDS = 60;  // before a wait gives up and the test fails

bool have_program(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls until done() holds; false when it never did.
template <typename F>
bool wait_for(F done)
{
    for (int i = 0; i < PATIENCE_SECONDS * 20; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(POLL);
    }
    return done();
}

// Starts a program with the given environment additions, current folder
// and standard output file; returns its process id.
pid_t spawn(const std::vector<std::string>& args, const std::string& folder, const std::string& out_file,
            const std::vector<std::pair<std::string, std::string>>& env)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(127);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process to end; its exit status, or -1 when it did not end.
int wait_exit(pid_t pid)
{
    int status = 0;
    const bool ended = wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The threads the process runs now; 0 when it has ended.
int thread_count(pid_t pid)
{
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks)
        return 0;
    int n = 0;
    while (const dirent* entry = readdir(tasks))
        n += entry->d_name[0] != '.';
    closedir(tasks);
    return n;
}

// A client connection of the test's own to the X server, to look at the
// window as the server shows it.
struct x_client {
    Display* display = nullptr;

    explicit x_client(const std::string& name) { display = XOpenDisplay(name.c_str()); }
    ~x_client()
    {
        if (display)
            XCloseDisplay(display);
    }
    x_client(const x_client&) = delete;
    x_client& operator=(const x_client&) = delete;

    // Pixels of the pointer's current image that are not fully transparent.
    int cursor_pixels() const
    {
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image)
            return -1;
        int n = 0;
        for (int i = 0; i < image->width * image->height; ++i)
            n += (image->pixels[i] >> 24 & 0xFF) != 0;
        XFree(image);
        return n;
    }

    // The window's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
    std::vector<unsigned> pixels(unsigned long window, int* w, int* h) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return {};
        *w = attributes.width;
        *h = attributes.height;
        XImage* image = XGetImage(display, window, 0, 0, *w, *h, AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<unsigned> out(static_cast<std::size_t>(*w) * *h);
        for (int y = 0; y < *h; ++y)
            for (int x = 0; x < *w; ++x)
                out[static_cast<std::size_t>(y) * *w + x] =
                    static_cast<unsigned>(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
        return out;
    }

    // What a window manager sends when the window's close button is pressed.
    void request_close(unsigned long window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
};

// Starts a virtual X server of the given size ("1920x1080") on a display
// number it finds free itself, and names the display once the server takes
// clients; 0 when none started. -noreset keeps the server up when its last
// client leaves, where it would start afresh and turn away a game started
// just then.
pid_t start_xvfb(const std::string& size, std::string* display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size + "x24",
                             "-nolisten", "tcp", "-noreset"},
                            "", "/dev/null", {});
    close(fds[1]);
    char number[16] = {};
    std::size_t got = 0;
    while (got < sizeof number - 1) {
        const ssize_t n = read(fds[0], number + got, 1);
        if (n <= 0 || number[got] == '\n')
            break;
        ++got;
    }
    close(fds[0]);
    number[got] = '\0';
    if (got == 0 || !x_client(std::string(":") + number).display) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    *display = std::string(":") + number;
    return pid;
}

class x11_test : public ::testing::Test {
  protected:
    static inline pid_t server = 0;
    static inline std::string display;

    static void SetUpTestSuite()
    {
        if (!have_program("Xvfb") || !have_program("xdotool"))
            return;
        server = start_xvfb("1920x1080", &display);
    }

    static void TearDownTestSuite()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
            server = 0;
        }
    }

    std::string folder;
    // Added to the game's environment by start_game.
    std::vector<std::pair<std::string, std::string>> game_environment;

    void SetUp() override
    {
        if (!have_program("Xvfb") || !have_program("xdotool"))
            GTEST_SKIP() << "Xvfb and xdotool are needed to play in a window";
        ASSERT_GT(server, 0) << "the virtual X server did not start";
        char name[] = "/tmp/quorvel_x11_XXXXXX";
        folder = mkdtemp(name);
        for (const char* file : {"cpieces.dat", "search.par"})
            std::system(("cp " QUORVEL_RUN_DIR "/" + std::string(file) + " " + folder).c_str());
    }

    void TearDown() override
    {
        if (!folder.empty())
            std::system(("rm -rf " + folder).c_str());
    }

    // The tests click at picture positions, so the window is not enlarged
    // unless a test asks for it.
    pid_t start_game(const std::vector<std::string>& args = {"scale", "1"}) const
    {
        std::vector<std::string> command = {QUORVEL_GAME_PROGRAM};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<std::pair<std::string, std::string>> environment = {
            {"DISPLAY", display},
            {"QUORVEL_SNAPSHOT", folder + "/snapshot.bmp"}};
        environment.insert(environment.end(), game_environment.begin(), game_environment.end());
        return spawn(command, folder, folder + "/console.txt", environment);
    }

    // Starts the game and waits until its window reads input; the window's
    // id, or "" when it never came.
    std::string open_game(pid_t* pid, const std::vector<std::string>& args = {"scale", "1"}) const
    {
        *pid = start_game(args);
        std::string window;
        if (!wait_for([&] {
                window = xdo("search --onlyvisible --name '^Quorvel$'");
                return !window.empty();
            }))
            return "";
        window = window.substr(0, window.find('\n'));
        xdo("windowfocus --sync " + window);
        return wait_until_reading() ? window : "";
    }

    // Moves the pointer to the window position (x, y).
    void move_mouse(const std::string& window, int x, int y) const
    {
        xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
            " sleep 0.2");
    }

    // Runs xdotool on the test's display; its output.
    std::string xdo(const std::string& args) const
    {
        const std::string command = "DISPLAY=" + display + " timeout 30 xdotool " + args + " 2>/dev/null";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    }

    // Types a line and Enter into the window.
    void type_line(const std::string& text) const
    {
        xdo("type --delay 40 '" + text + "'");
        xdo("key Return");
    }

    // Presses and releases the mouse button on the centre of screen square (col, row).
    void click_square(const std::string& window, int col, int row) const
    {
        const int x = 40 * col + 40, y = 40 * row + 40;
        xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
            " sleep 0.2 mousedown 1 sleep 0.2 mouseup 1 sleep 0.2");
    }

    // Parks the mouse on a square away from the ones a test looks at.
    void park_mouse(const std::string& window, int col, int row) const
    {
        xdo("mousemove --window " + window + " " + std::to_string(40 * col + 40) + " " +
            std::to_string(40 * row + 40) + " sleep 0.2");
    }

    // Waits until the game reads its input: the window appears while the
    // game is still setting up, and keys typed or clicks made before it
    // reads them can be lost. Asks for a screen picture until one comes.
    bool wait_until_reading() const
    {
        const std::string path = folder + "/snapshot.bmp";
        for (int attempt = 0; attempt < PATIENCE_SECONDS; ++attempt) {
            std::remove(path.c_str());
            xdo("key Escape BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
            type_line("display");
            for (int i = 0; i < 20; ++i) {
                if (file_exists(path)) {
                    std::remove(path.c_str());
                    return true;
                }
                std::this_thread::sleep_for(POLL);
            }
        }
        return false;
    }

    // Waits until the game has taken every key typed so far. The pictures
    // asked for while waiting for the game to read can still be queued;
    // a click made behind them would join a half-read line. A save typed
    // now is written only after all of them, and nothing else writes it.
    bool wait_for_keys_taken() const
    {
        const std::string path = folder + "/lastgame.gam";
        std::remove(path.c_str());
        type_line("save");
        const bool taken = wait_for([&] { return file_exists(path); });
        std::remove(path.c_str());
        return taken;
    }

    // Asks the game for a picture of its screen ("display") and loads it.
    BITMAP* snapshot() const
    {
        const std::string path = folder + "/snapshot.bmp";
        std::remove(path.c_str());
        type_line("display");
        if (!wait_for([&] { return file_exists(path); }))
            return nullptr;
        set_color_conversion(COLORCONV_NONE);
        PALETTE colours;
        return load_bitmap(path.c_str(), colours);
    }
};

// Whether the screen picture shows the datafile object on screen square (col, row).
bool picture_shows(BITMAP* picture, DATAFILE* pieces, int col, int row, int object)
{
    BITMAP* image = static_cast<BITMAP*>(pieces[object].dat);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (getpixel(picture, 20 + 40 * col + x, 20 + 40 * row + y) != getpixel(image, x, y))
                return false;
    return true;
}

}  // namespace

TEST_F(x11_test, a_game_played_with_clicks_and_keys)
{
    ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    set_color_depth(8);
    DATAFILE* pieces = load_datafile(QUORVEL_RUN_DIR "/cpieces.dat");
    ASSERT_NE(pieces, nullptr);

    const pid_t game_pid = start_game();
    std::string window;
    ASSERT_TRUE(wait_for([&] {
        window = xdo("search --onlyvisible --name '^Quorvel$'");
        return !window.empty();
    })) << read_file(folder + "/console.txt");
    window = window.substr(0, window.find('\n'));
    xdo("windowfocus --sync " + window);
    ASSERT_TRUE(wait_until_reading()) << read_file(folder + "/console.txt");

    type_line("level 0");
    ASSERT_TRUE(wait_for_keys_taken()) << read_file(folder + "/console.txt");
    // Clicking e2 and then e4 plays 1. e4 without Enter; the computer answers.
    click_square(window, 4, 6);
    click_square(window, 4, 4);
    park_mouse(window, 7, 0);
    type_line("save");
    const std::string saved = folder + "/lastgame.gam";
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    const std::string game_text = read_file(saved);
    // The moves: 1. e2-e4, the computer's reply, and the game still on.
    const std::string moves = game_text.substr(game_text.find("\n\n") + 2);
    const std::string head = "1. e2-e4 ", tail = "  adjourned";
    ASSERT_GT(moves.size(), head.size() + tail.size()) << game_text;
    EXPECT_EQ(moves.substr(0, head.size()), head) << game_text;
    EXPECT_EQ(moves.substr(moves.size() - tail.size()), tail) << game_text;
    const std::string reply = moves.substr(head.size(), moves.size() - head.size() - tail.size());
    EXPECT_GE(reply.size(), 4u) << game_text;
    EXPECT_EQ(reply.find(' '), std::string::npos) << game_text;

    BITMAP* picture = snapshot();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture_shows(picture, pieces, 0, 7, 25)) << "white rook on a1 at the bottom left";
    EXPECT_TRUE(picture_shows(picture, pieces, 4, 4, 22)) << "white pawn on e4";
    EXPECT_TRUE(picture_shows(picture, pieces, 4, 6, 14)) << "e2 empty";
    destroy_bitmap(picture);

    type_line("flip");
    picture = snapshot();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture_shows(picture, pieces, 0, 7, 11)) << "black rook on h8 at the bottom left";
    EXPECT_TRUE(picture_shows(picture, pieces, 3, 3, 22)) << "white pawn on e4, seen from Black";
    destroy_bitmap(picture);

    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
    unload_datafile(pieces);
}

TEST_F(x11_test, the_pointer_shows_over_every_part_of_the_window)
{
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    ASSERT_NE(x.display, nullptr);
    struct place {
        const char* name;
        int x, y;
    };
    const place places[] = {{"a square", 100, 100},   {"the coordinates", 5, 345},
                            {"the panel", 500, 100},  {"the input line", 100, 450},
                            {"the clocks", 500, 450}, {"the thinking line", 300, 380}};
    for (const place& p : places) {
        move_mouse(window, p.x, p.y);
        EXPECT_GT(x.cursor_pixels(), 20) << "an arrow over " << p.name;
    }
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0);
}

TEST_F(x11_test, presses_count_however_short)
{
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    type_line("level 0");
    struct press_case {
        const char* name;
        std::string press;  // xdotool commands for one press at the pointer
    };
    const press_case cases[] = {
        {"xdotool click", "click 1"},
        {"0 ms", "mousedown 1 mouseup 1"},
        {"2 ms", "mousedown 1 sleep 0.002 mouseup 1"},
        {"5 ms", "mousedown 1 sleep 0.005 mouseup 1"},
    };
    const std::string saved = folder + "/lastgame.gam";
    for (const press_case& c : cases) {
        // e2 and then e4, each one short press with the pointer standing still.
        for (const int row : {6, 4})
            xdo("mousemove --window " + window + " 200 " + std::to_string(40 * row + 40) + " sleep 0.1 " +
                c.press + " sleep 0.1");
        std::remove(saved.c_str());
        type_line("save");
        ASSERT_TRUE(wait_for([&] { return file_exists(saved); })) << c.name;
        const std::string text = read_file(saved);
        EXPECT_NE(text.find("\n\n1. e2-e4 "), std::string::npos) << c.name << "\n" << text;
        type_line("takeback");
    }
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0);
}

// Whether the window shows anything on the thinking line (picture rows 360-409).
bool shows_thinking(const x_client& x, const std::string& window)
{
    int w = 0, h = 0;
    const std::vector<unsigned> image = x.pixels(std::stoul(window), &w, &h);
    if (w < 640 || h < 480)
        return false;
    const int scale = w / 640;
    for (int y = 360 * scale; y < 410 * scale; ++y)
        for (int i = 0; i < w; ++i)
            if (image[static_cast<std::size_t>(y) * w + i] !=
                image[static_cast<std::size_t>(360 * scale) * w])
                return true;
    return false;
}

TEST_F(x11_test, closing_the_window_ends_the_game_in_every_state)
{
    struct close_case {
        const char* name;
        std::vector<std::string> lines;  // typed before the close
        bool thinking;                   // wait for the thinking line first
        std::vector<std::string> args = {"scale", "1"};
    };
    const close_case cases[] = {
        {"while the line is read", {}, false},
        // 287 seconds for the computer's move, and no book to answer at once.
        {"while the computer thinks", {"book", "level 9", "white"}, true},
        {"while the computer ponders", {"level 0", "e4"}, true},
        {"while four threads think", {"book", "level 9", "white"}, true, {"threads", "4", "scale", "1"}},
        {"while four threads ponder", {"level 0", "e4"}, true, {"threads", "4", "scale", "1"}},
    };
    for (const close_case& c : cases) {
        pid_t game_pid = 0;
        const std::string window = open_game(&game_pid, c.args);
        ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
        x_client x(display);
        type_line("save");
        const std::string saved = folder + "/lastgame.gam";
        ASSERT_TRUE(wait_for([&] { return file_exists(saved); })) << c.name;
        const std::string before = read_file(saved);
        for (const std::string& line : c.lines)
            type_line(line);
        if (c.thinking) {
            ASSERT_TRUE(wait_for([&] { return shows_thinking(x, window); })) << c.name;
        }
        x.request_close(std::stoul(window));
        EXPECT_EQ(wait_exit(game_pid), 0) << c.name << ": " << read_file(folder + "/console.txt");
        EXPECT_EQ(read_file(saved), before) << c.name;
        EXPECT_FALSE(file_exists(saved + ".tmp")) << c.name;
        std::remove(saved.c_str());
    }
}

TEST_F(x11_test, a_window_destroyed_mid_search_ends_the_game_with_status_1)
{
    // The window goes without a close request (as when the display goes):
    // the next drawing fails and the game exits with 1, its helper threads
    // stopped first, however many search.
    for (const char* threads : {"1", "4"}) {
        pid_t game_pid = 0;
        const std::string window = open_game(&game_pid, {"threads", threads, "scale", "1"});
        ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
        x_client x(display);
        for (const char* line : {"book", "level 9", "white"})
            type_line(line);
        ASSERT_TRUE(wait_for([&] { return shows_thinking(x, window); })) << threads;
        xdo("windowclose " + window);
        EXPECT_EQ(wait_exit(game_pid), 1) << threads << " threads: " << read_file(folder + "/console.txt");
    }
}

TEST_F(x11_test, with_threads_the_computer_answers_ponders_and_quits)
{
    init_engine_for_tests();
    position after_e4 = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ASSERT_TRUE(make_move(after_e4, find_move(after_e4, "e2e4")));
    struct threads_case {
        const char* threads;
        int helpers;          // threads the searches start beside the game's own
        const char* console;  // what the game says on the console about them
    };
    const threads_case cases[] = {
        {"4", 3, ""},
        {"65", 0, "The threads are 1 to 64; the computer searches with one thread\n"},
    };
    for (const threads_case& c : cases) {
        pid_t game_pid = 0;
        const std::string window = open_game(&game_pid, {"threads", c.threads, "scale", "1"});
        ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
        x_client x(display);
        const int idle_threads = thread_count(game_pid);
        // Five seconds a move (the clock counts whole seconds, so a
        // second's budget may end at once), and no book: the first reply is
        // searched long enough to see its threads, and the search on the
        // human's time goes on until a key.
        type_line("level 2");
        type_line("book");
        click_square(window, 4, 6);
        click_square(window, 4, 4);
        park_mouse(window, 7, 0);
        int most_threads = 0;
        ASSERT_TRUE(wait_for([&] {
            most_threads = std::max(most_threads, thread_count(game_pid));
            return shows_thinking(x, window) && most_threads >= idle_threads + c.helpers;
        })) << c.threads;
        EXPECT_EQ(most_threads - idle_threads, c.helpers) << c.threads;
        // The keys stop the search on the human's time and then save the game.
        type_line("save");
        const std::string saved = folder + "/lastgame.gam";
        ASSERT_TRUE(wait_for([&] { return file_exists(saved); })) << c.threads;
        const std::string game_text = read_file(saved);
        const std::string moves = game_text.substr(game_text.find("\n\n") + 2);
        const std::string head = "1. e2-e4 ", tail = "  adjourned";
        ASSERT_GT(moves.size(), head.size() + tail.size()) << game_text;
        ASSERT_EQ(moves.substr(0, head.size()), head) << game_text;
        const std::string reply = moves.substr(head.size(), moves.size() - head.size() - tail.size());
        bool legal = false;
        for (const move m : legal_moves(after_e4)) {
            char text[MOVE_TEXT_SIZE];
            print_move(after_e4, m, text);
            legal = legal || reply == text;
        }
        EXPECT_TRUE(legal) << c.threads << " threads: " << game_text;
        // The hint, a second move and its quick answer, a takeback and a new game.
        for (const char* line : {"level 0", "hint", "d4", "takeback", "new", "e4"})
            type_line(line);
        std::remove(saved.c_str());
        type_line("save");
        ASSERT_TRUE(wait_for([&] { return file_exists(saved); })) << c.threads;
        EXPECT_NE(read_file(saved).find("\n\n1. e2-e4 "), std::string::npos) << read_file(saved);
        type_line("quit");
        EXPECT_EQ(wait_exit(game_pid), 0) << c.threads;
        EXPECT_EQ(read_file(folder + "/console.txt"), c.console) << c.threads;
    }
}

TEST_F(x11_test, the_window_fills_the_desktop_by_whole_numbers_and_shows_the_same_picture)
{
    pid_t game_pid = 0;
    std::string window = open_game(&game_pid, {});
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    int w = 0, h = 0;
    x.pixels(std::stoul(window), &w, &h);
    EXPECT_EQ(w, 1280) << "twice the picture on a 1920x1080 desktop";
    EXPECT_EQ(h, 960);
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0);

    // The same screens at scale 1 and at scale 2: every pixel of the
    // picture a block of 2 x 2 screen pixels. (Scale 3 does not fit this
    // desktop, and the server shows no pixels outside it.)
    // (Screens after a move show a running clock, which two runs need not agree on.)
    const std::vector<std::string> screens[] = {{}, {"help"}, {"flip"}, {"e2"}};
    std::vector<std::vector<unsigned>> small;
    for (const int scale : {1, 2}) {
        window = open_game(&game_pid, {"hash", "8", "scale", std::to_string(scale)});
        ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
        // The pointer on the panel, where it marks no square.
        move_mouse(window, 500 * scale, 300 * scale);
        for (std::size_t i = 0; i < std::size(screens); ++i) {
            for (const std::string& line : screens[i])
                type_line(line);
            // The screen once the game has drawn it and left it alone.
            std::vector<unsigned> image;
            ASSERT_TRUE(wait_for([&] {
                image = x.pixels(std::stoul(window), &w, &h);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return x.pixels(std::stoul(window), &w, &h) == image;
            }));
            ASSERT_EQ(w, 640 * scale);
            ASSERT_EQ(h, 480 * scale);
            if (scale == 1) {
                small.push_back(image);
                continue;
            }
            int differing = 0;
            for (int y = 0; y < h; ++y)
                for (int i2 = 0; i2 < w; ++i2)
                    differing += image[static_cast<std::size_t>(y) * w + i2] !=
                                 small[i][static_cast<std::size_t>(y / scale) * 640 + i2 / scale];
            EXPECT_EQ(differing, 0) << "screen " << i;
        }
        type_line("quit");
        EXPECT_EQ(wait_exit(game_pid), 0);
    }
}

TEST_F(x11_test, without_the_pieces_datafile_the_game_stops_with_status_1)
{
    std::remove((folder + "/cpieces.dat").c_str());
    const pid_t game_pid = start_game();
    EXPECT_EQ(wait_exit(game_pid), 1);
    EXPECT_EQ(read_file(folder + "/console.txt"), "Error loading cpieces.dat!\n\n");
}

TEST_F(x11_test, a_damaged_pieces_datafile_stops_the_game_with_status_1)
{
    // Cut short at the count, inside the palette, inside an image and
    // before the last pixel; and a file of the right size holding noise.
    const std::string file = folder + "/cpieces.dat";
    const std::string whole = read_file(file);
    ASSERT_GT(whole.size(), 40000u);
    std::string noise(whole.size(), '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (const std::string& damaged : {whole.substr(0, 12), whole.substr(0, 1000), whole.substr(0, 20000),
                                       whole.substr(0, whole.size() - 1), noise}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        const pid_t game_pid = start_game();
        EXPECT_EQ(wait_exit(game_pid), 1) << damaged.size() << " bytes";
        EXPECT_EQ(read_file(folder + "/console.txt"), "Error loading cpieces.dat!\n\n")
            << damaged.size() << " bytes";
    }
}

TEST_F(x11_test, without_a_display_the_game_stops_with_status_1)
{
    const pid_t game_pid = spawn({QUORVEL_GAME_PROGRAM}, folder, folder + "/console.txt",
                                 {{"DISPLAY", ":" + std::to_string(display.size() > 1 ? 9999 : 9998)}});
    EXPECT_EQ(wait_exit(game_pid), 1);
    EXPECT_NE(read_file(folder + "/console.txt").find("Error opening the game window"), std::string::npos)
        << read_file(folder + "/console.txt");
}

namespace {

// The window's picture as the X server shows it, at scale 1.
struct window_picture {
    std::vector<unsigned> pixels;  // 0xRRGGBB, row by row
    int w = 0;
    int h = 0;

    unsigned at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }

    // Whether the text, in the game's font, stands at (x, y) of the
    // picture: its pixels drawn exactly where the font's are, the
    // background's colour everywhere else in its box.
    bool shows_text(const std::string& text, int x, int y) const
    {
        const unsigned background = at(639, 300);  // the panel's right edge, where nothing is drawn
        const int tw = text_length(font, text.c_str()), th = text_height(font);
        BITMAP* expected = create_bitmap_ex(8, tw, th);
        textout_ex(expected, font, text.c_str(), 0, 0, 1, 0);
        bool same = true;
        for (int j = 0; j < th && same; ++j)
            for (int i = 0; i < tw && same; ++i)
                same = (getpixel(expected, i, j) != 0) == (at(x + i, y + j) != background);
        destroy_bitmap(expected);
        return same;
    }

    // Whether the rectangle holds nothing but the background.
    bool blank(int x, int y, int rw, int rh) const
    {
        const unsigned background = at(639, 300);
        for (int j = y; j < y + rh; ++j)
            for (int i = x; i < x + rw; ++i)
                if (at(i, j) != background)
                    return false;
        return true;
    }

    // Whether the board square (its name, White at the bottom) carries the
    // last move's frame: the frame's pixels differ from the bare border
    // just outside it, which only the hover and click marks colour.
    bool framed(const std::string& name) const
    {
        const int x = 20 + 40 * (name[0] - 'a'), y = 20 + 40 * ('8' - name[1]);
        return at(x + 3, y + 20) != at(x + 1, y + 20) && at(x + 20, y + 36) != at(x + 20, y + 38);
    }

    // Writes the picture as a PPM file, for a person to look at.
    void write(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (const unsigned p : pixels)
            out << static_cast<char>(p >> 16 & 0xFF) << static_cast<char>(p >> 8 & 0xFF)
                << static_cast<char>(p & 0xFF);
    }

    // The pixels of board square (col, row), White at the bottom, row by
    // row; none when the picture is not the 640x480 one.
    std::vector<unsigned> square(int col, int row) const
    {
        std::vector<unsigned> out;
        for (int j = 0; j < 40 && w == 640; ++j)
            for (int i = 0; i < 40; ++i)
                out.push_back(at(20 + 40 * col + i, 20 + 40 * row + j));
        return out;
    }
};

// The window's picture as the X server shows it now.
window_picture grab(x_client& x, const std::string& window)
{
    window_picture p;
    p.pixels = x.pixels(std::stoul(window), &p.w, &p.h);
    return p;
}

// The move list's line i (from the top of the panel), as the game writes it.
constexpr int LIST_X = 360 + 20;
int list_y(int i) { return 40 + 10 * i; }

// A line of the move list: the number, White's move in 9 places, Black's.
std::string list_line(int number, const std::string& white, const std::string& black)
{
    char text[64];
    std::snprintf(text, sizeof text, "%3i. %-9s %s", number, white.c_str(), black.c_str());
    return text;
}

// The moves of a saved game ("lastgame.gam"), in the order played.
std::vector<std::string> saved_moves(const std::string& text)
{
    std::vector<std::string> moves;
    std::istringstream words(text.substr(text.find("\n\n") + 2));
    for (std::string word; words >> word && word != "adjourned";)
        if (word.back() != '.')
            moves.push_back(word);
    return moves;
}

// The squares a move's text names ("e7-e5", "Ng8-f6", "e5xd4"): from, to.
std::pair<std::string, std::string> move_squares(const std::string& text)
{
    std::vector<std::string> squares;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] >= 'a' && text[i] <= 'h' && text[i + 1] >= '1' && text[i + 1] <= '8')
            squares.push_back(text.substr(i, 2));
    return squares.size() == 2 ? std::make_pair(squares[0], squares[1])
                               : std::make_pair(std::string(), std::string());
}

}  // namespace

TEST_F(x11_test, takeback_new_and_load_leave_list_frame_and_prompt_true_at_once)
{
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    // The pointer on the panel, where it marks no square.
    move_mouse(window, 600, 300);
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    // The screen once the prompt reads as given and the game has left the
    // screen alone; no line is typed to get it, since every line redraws
    // the panel before it runs.
    auto screen_after = [&](const std::string& prompt, const char* name) {
        window_picture p;
        EXPECT_TRUE(wait_for([&] {
            p.pixels = x.pixels(std::stoul(window), &p.w, &p.h);
            if (p.w != 640 || p.h != 480 || !p.shows_text(prompt, 2, 412))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return x.pixels(std::stoul(window), &p.w, &p.h) == p.pixels;
        })) << name
            << ": no prompt " << prompt;
        if (pictures)
            p.write(std::string(pictures) + "/" + name + ".ppm");
        return p;
    };
    const std::string saved = folder + "/lastgame.gam";
    // The moves typed, each saved once the computer has answered it.
    auto play_and_save = [&](const char* typed_move) {
        type_line(typed_move);
        std::remove(saved.c_str());
        type_line("save");
        EXPECT_TRUE(wait_for([&] { return file_exists(saved); })) << typed_move;
        return saved_moves(read_file(saved));
    };

    type_line("level 0");
    type_line("new");
    play_and_save("e4");
    const std::vector<std::string> moves = play_and_save("d4");
    ASSERT_EQ(moves.size(), 4u) << read_file(saved);
    ASSERT_EQ(moves[0], "e2-e4");
    ASSERT_EQ(moves[2], "d2-d4");
    const auto [reply_from, reply_to] = move_squares(moves[1]);
    ASSERT_FALSE(reply_from.empty()) << moves[1];
    window_picture p = screen_after("  White(3): ", "before_takeback");
    EXPECT_TRUE(p.shows_text(list_line(2, moves[2], moves[3]), LIST_X, list_y(1)));

    // Back at move 2: the list ends with the reply to e4, which the frame marks.
    type_line("takeback");
    p = screen_after("  White(2): ", "after_takeback");
    EXPECT_TRUE(p.shows_text(list_line(1, moves[0], moves[1]), LIST_X, list_y(0)));
    EXPECT_TRUE(p.blank(LIST_X, list_y(1), 260, 8)) << "the list still shows 2. " << moves[2];
    EXPECT_TRUE(p.framed(reply_from)) << reply_from;
    EXPECT_TRUE(p.framed(reply_to)) << reply_to;
    EXPECT_FALSE(p.framed("d2"));
    EXPECT_FALSE(p.framed("d4"));

    // A new game: no list, no frame.
    type_line("new");
    p = screen_after("  White(1): ", "after_new");
    EXPECT_TRUE(p.blank(LIST_X, list_y(0), 260, 8)) << "the list still shows 1. " << moves[0];
    EXPECT_FALSE(p.framed(reply_from));
    EXPECT_FALSE(p.framed(reply_to));

    // A mate loaded and taken back: the result line goes with the moves.
    std::ofstream(folder + "/lastgame.pgn")
        << "[White \"Ann\"]\n[Black \"Quorvel\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n";
    type_line("load");
    p = screen_after("  Game over: ", "after_load");
    EXPECT_TRUE(p.shows_text(list_line(1, "f2-f3", "e7-e5"), LIST_X, list_y(0)));
    EXPECT_TRUE(p.shows_text(list_line(2, "g2-g4", "Qd8-h4#"), LIST_X, list_y(1)));
    EXPECT_TRUE(p.shows_text("     0-1 {Black Mates}", LIST_X, list_y(2)));
    EXPECT_TRUE(p.framed("d8"));
    EXPECT_TRUE(p.framed("h4"));
    type_line("takeback");
    p = screen_after("  White(2): ", "after_mate_takeback");
    EXPECT_TRUE(p.shows_text(list_line(1, "f2-f3", "e7-e5"), LIST_X, list_y(0)));
    EXPECT_TRUE(p.blank(LIST_X, list_y(1), 260, 8)) << "the list still shows 2. g2-g4 Qd8-h4#";
    EXPECT_TRUE(p.blank(LIST_X, list_y(2), 260, 8)) << "the result line stays";
    EXPECT_TRUE(p.framed("e7"));
    EXPECT_TRUE(p.framed("e5"));
    EXPECT_FALSE(p.framed("h4"));

    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

namespace {

// The position after the moves of a saved game, each as the game writes it.
position replayed(const std::vector<std::string>& moves)
{
    position pos{};
    setup_board(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 'w', 1);
    for (const std::string& text : moves)
        for (const move m : legal_moves(pos)) {
            char written[MOVE_TEXT_SIZE];
            print_move(pos, m, written);
            if (text == written) {
                make_move(pos, m);
                break;
            }
        }
    return pos;
}

// The screen squares of the snapshot that do not show exactly the square
// image of the position (White at the bottom), by name.
std::string unlike_position(BITMAP* picture, DATAFILE* pieces, const position& pos)
{
    std::string names;
    for (int sq = 0; sq < 64; ++sq) {
        const square s = pos.board[sq];
        const int object = square_object(s.type, s.side, (file_of(sq) + rank_of(sq)) % 2 == 0);
        if (!picture_shows(picture, pieces, file_of(sq), 7 - rank_of(sq), object))
            names += std::string(" ") + static_cast<char>('a' + file_of(sq)) +
                     static_cast<char>('1' + rank_of(sq));
    }
    return names;
}

// Whether the 8-bit snapshot shows text in the game's font at (x, y), in
// colour on the background.
bool snapshot_shows_text(BITMAP* picture, const std::string& text, int x, int y, int colour)
{
    const int w = text_length(font, text.c_str()), h = text_height(font);
    BITMAP* expected = create_bitmap_ex(8, w, h);
    textout_ex(expected, font, text.c_str(), 0, 0, colour, BACKGROUND_COLOUR);
    bool same = true;
    for (int j = 0; j < h && same; ++j)
        for (int i = 0; i < w && same; ++i)
            same = getpixel(picture, x + i, y + j) == getpixel(expected, i, j);
    destroy_bitmap(expected);
    return same;
}

// Whether the snapshot's rectangle holds nothing but the background colour.
bool snapshot_blank(BITMAP* picture, int x, int y, int w, int h)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (getpixel(picture, i, j) != BACKGROUND_COLOUR)
                return false;
    return true;
}

}  // namespace

TEST_F(x11_test, classic_shows_the_plain_screen_and_classic_again_the_marks)
{
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    set_color_depth(8);
    DATAFILE* pieces = load_datafile(QUORVEL_RUN_DIR "/cpieces.dat");
    ASSERT_NE(pieces, nullptr);
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid, {"classic", "scale", "1"});
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");

    type_line("level 0");
    click_square(window, 4, 6);
    click_square(window, 4, 4);
    // The pointer on the panel, where it marks no square.
    move_mouse(window, 600, 300);
    const std::string saved = folder + "/lastgame.gam";
    std::remove(saved.c_str());
    type_line("save");
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    const std::vector<std::string> moves = saved_moves(read_file(saved));
    ASSERT_EQ(moves.size(), 2u) << read_file(saved);
    const position pos = replayed(moves);

    // Every square its bare image: no frame on the last move; the panel
    // shows the banner alone; the clocks count seconds.
    BITMAP* picture = snapshot();
    ASSERT_NE(picture, nullptr);
    if (pictures)
        save_bitmap((std::string(pictures) + "/classic.bmp").c_str(), picture,
                    static_cast<RGB*>(pieces[0].dat));
    EXPECT_EQ(unlike_position(picture, pieces, pos), "");
    EXPECT_TRUE(snapshot_shows_text(picture, "  Quorvel version 2.32", 380, 20, INFO_COLOUR));
    EXPECT_TRUE(snapshot_blank(picture, 360, 30, 280, 330)) << "a move list in classic";
    EXPECT_TRUE(snapshot_shows_text(picture, "White Time: ", 362, 412, PROMPT_COLOUR));
    EXPECT_TRUE(snapshot_shows_text(picture, " seconds", 362 + 16 * 8, 412, PROMPT_COLOUR));
    EXPECT_TRUE(snapshot_shows_text(picture, "Black Time: ", 362, 428, PROMPT_COLOUR));
    EXPECT_TRUE(snapshot_shows_text(picture, " seconds", 362 + 16 * 8, 428, PROMPT_COLOUR));
    destroy_bitmap(picture);

    // A knight picked up in classic shows no targets: f3 and h3 stay as
    // they were, only g1 takes the click mark.
    x_client x(display);
    auto square_pixels = [&](const std::string& name) {
        return grab(x, window).square(name[0] - 'a', '8' - name[1]);
    };
    const auto f3 = square_pixels("f3"), h3 = square_pixels("h3"), g1 = square_pixels("g1");
    click_square(window, 6, 7);
    move_mouse(window, 600, 300);
    EXPECT_TRUE(wait_for([&] { return square_pixels("g1") != g1; })) << "no click mark on g1";
    EXPECT_EQ(square_pixels("f3"), f3);
    EXPECT_EQ(square_pixels("h3"), h3);
    xdo("key Escape BackSpace BackSpace");

    // Classic again: the frame and the list come back.
    type_line("classic");
    picture = snapshot();
    ASSERT_NE(picture, nullptr);
    if (pictures)
        save_bitmap((std::string(pictures) + "/classic_off.bmp").c_str(), picture,
                    static_cast<RGB*>(pieces[0].dat));
    const auto [reply_from, reply_to] = move_squares(moves[1]);
    // (Listed from a1 to h8.)
    const bool from_first =
        reply_from[1] < reply_to[1] || (reply_from[1] == reply_to[1] && reply_from < reply_to);
    EXPECT_EQ(unlike_position(picture, pieces, pos),
              from_first ? " " + reply_from + " " + reply_to : " " + reply_to + " " + reply_from)
        << "the frame on the reply " << moves[1];
    EXPECT_TRUE(
        snapshot_shows_text(picture, list_line(1, moves[0], moves[1]), LIST_X, list_y(0), INFO_COLOUR));
    destroy_bitmap(picture);

    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
    unload_datafile(pieces);
}

TEST_F(x11_test, escape_and_the_right_button_let_a_selected_piece_go)
{
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    auto square_pixels = [&](int col, int row) { return grab(x, window).square(col, row); };
    move_mouse(window, 600, 300);
    const auto e2 = square_pixels(4, 6);
    struct let_go {
        const char* name;
        std::string xdo_args;
    };
    const let_go ways[] = {
        {"Escape", "key Escape"},
        {"the right button beside the board",
         "mousemove --window " + window + " 600 300 sleep 0.2 mousedown 3 sleep 0.2 mouseup 3"},
        {"the right button on a square",
         "mousemove --window " + window + " 180 180 sleep 0.2 mousedown 3 sleep 0.2 mouseup 3"},
        {"a second press",
         "mousemove --window " + window + " 200 280 sleep 0.2 mousedown 1 sleep 0.2 mouseup 1"},
    };
    for (const let_go& way : ways) {
        click_square(window, 4, 6);
        move_mouse(window, 600, 300);
        EXPECT_TRUE(wait_for([&] { return square_pixels(4, 6) != e2; })) << way.name << ": e2 not marked";
        xdo(way.xdo_args);
        move_mouse(window, 600, 300);
        EXPECT_TRUE(wait_for([&] { return square_pixels(4, 6) == e2; })) << way.name << ": e2 still marked";
    }
    // Nothing is left on the line: two clicks play e2-e4.
    type_line("level 0");
    click_square(window, 4, 6);
    click_square(window, 4, 4);
    const std::string saved = folder + "/lastgame.gam";
    std::remove(saved.c_str());
    type_line("save");
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    const std::vector<std::string> moves = saved_moves(read_file(saved));
    ASSERT_FALSE(moves.empty()) << read_file(saved);
    EXPECT_EQ(moves[0], "e2-e4");
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, the_dots_of_a_picked_up_piece_are_exactly_its_legal_targets)
{
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    auto board = [&] { return grab(x, window); };
    // The squares (by name, a1 to h8) whose pixels differ between two pictures.
    auto differing = [](const window_picture& a, const window_picture& b) {
        std::string names;
        for (int sq = 0; sq < 64; ++sq) {
            const int x0 = 20 + 40 * file_of(sq), y0 = 20 + 40 * (7 - rank_of(sq));
            bool same = true;
            for (int j = 0; j < 40 && same; ++j)
                for (int i = 0; i < 40 && same; ++i)
                    same = a.at(x0 + i, y0 + j) == b.at(x0 + i, y0 + j);
            if (!same)
                names += std::string(" ") + static_cast<char>('a' + file_of(sq)) +
                         static_cast<char>('1' + rank_of(sq));
        }
        return names;
    };
    move_mouse(window, 600, 300);
    const window_picture bare = board();
    ASSERT_EQ(bare.w, 640);
    struct piece_case {
        const char* name;
        int col, row;
        const char* marked;  // the piece's square and its targets
        const char* picture;
    };
    const piece_case cases[] = {
        {"the knight on g1", 6, 7, " g1 f3 h3", "knight_dots"},
        {"the pawn on e2", 4, 6, " e2 e3 e4", "pawn_dots"},
        {"the rook on a1", 0, 7, " a1", "rook_dots"},
    };
    for (const piece_case& c : cases) {
        click_square(window, c.col, c.row);
        move_mouse(window, 600, 300);
        window_picture p;
        EXPECT_TRUE(wait_for([&] {
            p = board();
            return differing(bare, p) == c.marked;
        })) << c.name
            << ": marked" << differing(bare, p);
        if (pictures)
            p.write(std::string(pictures) + "/" + c.picture + ".ppm");
        xdo("key Escape");
        move_mouse(window, 600, 300);
        EXPECT_TRUE(wait_for([&] { return differing(bare, board()).empty(); })) << c.name << ": marks left";
    }
    // The dot is one colour on the dark e3 and the light e4, unlike either square.
    click_square(window, 4, 6);
    move_mouse(window, 600, 300);
    window_picture p;
    ASSERT_TRUE(wait_for([&] {
        p = board();
        return differing(bare, p) == " e2 e3 e4";
    }));
    EXPECT_EQ(p.at(20 + 160 + 19, 20 + 200 + 19), p.at(20 + 160 + 19, 20 + 160 + 19));
    EXPECT_NE(p.at(20 + 160 + 19, 20 + 200 + 19), bare.at(20 + 160 + 19, 20 + 200 + 19));
    EXPECT_NE(p.at(20 + 160 + 19, 20 + 160 + 19), bare.at(20 + 160 + 19, 20 + 160 + 19));
    EXPECT_NE(bare.at(20 + 160 + 19, 20 + 200 + 19), bare.at(20 + 160 + 19, 20 + 160 + 19));
    xdo("key Escape");
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, the_king_in_check_wears_a_red_frame_until_classic)
{
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    move_mouse(window, 600, 300);
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    // Whether the square (White at the bottom) carries a red frame: its
    // pixels a few in from the edge red on all four sides.
    auto red_framed = [&](const window_picture& p, const std::string& name) {
        const int x0 = 20 + 40 * (name[0] - 'a'), y0 = 20 + 40 * ('8' - name[1]);
        auto red = [](unsigned c) {
            return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) < 90 && (c & 0xFF) < 90;
        };
        return red(p.at(x0 + 4, y0 + 20)) && red(p.at(x0 + 35, y0 + 20)) && red(p.at(x0 + 20, y0 + 4)) &&
               red(p.at(x0 + 20, y0 + 35));
    };
    auto screen_with = [&](const std::string& prompt) {
        window_picture p;
        EXPECT_TRUE(wait_for([&] {
            p.pixels = x.pixels(std::stoul(window), &p.w, &p.h);
            return p.w == 640 && p.shows_text(prompt, 2, 412);
        })) << prompt;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        p.pixels = x.pixels(std::stoul(window), &p.w, &p.h);
        return p;
    };
    // You take Black, and your queen gives the mate: White's king is in check.
    std::ofstream(folder + "/lastgame.pgn") << "[White \"Quorvel\"]\n[Black \"Ann\"]\n\n1. f3 e5 2. g4 *\n";
    type_line("load");
    window_picture p = screen_with("  Black(2): ");
    EXPECT_FALSE(red_framed(p, "e1"));
    EXPECT_FALSE(red_framed(p, "e8"));
    type_line("Qh4");
    p = screen_with("  Game over: ");
    if (pictures)
        p.write(std::string(pictures) + "/check.ppm");
    EXPECT_TRUE(red_framed(p, "e1")) << "no frame on the king in check";
    EXPECT_FALSE(red_framed(p, "e8"));
    type_line("classic");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p = screen_with("  White(3): ");
    EXPECT_FALSE(red_framed(p, "e1")) << "a check frame in classic";
    type_line("classic");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p = screen_with("  Game over: ");
    EXPECT_TRUE(red_framed(p, "e1"));
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, a_level_5_clock_that_runs_out_loses_the_game_on_time)
{
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    // The game's clock runs sixty times as fast: Black's five minutes pass in five seconds.
    game_environment = {{"LD_PRELOAD", QUORVEL_FAST_CLOCK},
                        {"FAST_CLOCK_SPEED", "60"},
                        {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    move_mouse(window, 600, 300);
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    type_line("level 5");
    // The computer plays White; the human, Black, lets the clock run.
    type_line("white");
    window_picture p;
    ASSERT_TRUE(wait_for([&] {
        p = grab(x, window);
        return p.w == 640 && p.shows_text("  Game over: ", 2, 412);
    })) << "the game does not end on time";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p = grab(x, window);
    if (pictures)
        p.write(std::string(pictures) + "/time_loss.ppm");
    EXPECT_TRUE(p.shows_text("1-0 {Black forfeits on time}", 40, 425)) << "the message line";
    EXPECT_TRUE(p.shows_text("1-0 {Black forfeits on time}", 40, 438)) << "the result line";
    EXPECT_TRUE(p.shows_text("    1-0 {Black forfeits on time}", LIST_X, list_y(1))) << "the move list";
    EXPECT_TRUE(p.shows_text("-> Black     0:00", 362, 428));
    // The clocks stand still.
    const window_picture stopped = p;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    p = grab(x, window);
    EXPECT_TRUE(p.pixels == stopped.pixels) << "the screen changes after the end";
    const std::string saved = folder + "/lastgame.pgn";
    type_line("save");
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    const std::string pgn = read_file(saved);
    EXPECT_NE(pgn.find("[Result \"1-0\"]\n"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find(" {Black forfeits on time} 1-0\n"), std::string::npos) << pgn;
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, the_board_turns_when_the_human_takes_black)
{
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    set_color_depth(8);
    DATAFILE* pieces = load_datafile(QUORVEL_RUN_DIR "/cpieces.dat");
    ASSERT_NE(pieces, nullptr);
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    move_mouse(window, 600, 300);
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    type_line("level 0");
    type_line("white");
    // Black's side at the bottom: the black rook of h8 at the bottom left,
    // the white one of a1 at the top right, the labels 8 and h at the corner.
    BITMAP* picture = snapshot();
    ASSERT_NE(picture, nullptr);
    if (pictures)
        save_bitmap((std::string(pictures) + "/turned.bmp").c_str(), picture,
                    static_cast<RGB*>(pieces[0].dat));
    EXPECT_TRUE(picture_shows(picture, pieces, 0, 7, 11)) << "the black rook of h8 at the bottom left";
    EXPECT_TRUE(picture_shows(picture, pieces, 7, 0, 25)) << "the white rook of a1 at the top right";
    EXPECT_TRUE(snapshot_shows_text(picture, "8", 8, 315, LABEL_COLOUR));
    EXPECT_TRUE(snapshot_shows_text(picture, " h ", 29, 345, LABEL_COLOUR));
    destroy_bitmap(picture);
    // "flip" turns it back at will.
    type_line("flip");
    picture = snapshot();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture_shows(picture, pieces, 0, 7, 25)) << "the white rook of a1 at the bottom left";
    destroy_bitmap(picture);
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
    unload_datafile(pieces);
}

TEST_F(x11_test, a_pawn_dragged_to_the_last_rank_becomes_the_knight_picked)
{
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    // White's pawn on b7, b8 empty; the human plays White.
    std::ofstream(folder + "/lastgame.pgn")
        << "[White \"Ann\"]\n[Black \"Quorvel\"]\n\n1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 *\n";
    type_line("level 0");
    type_line("load");
    move_mouse(window, 600, 300);
    ASSERT_TRUE(wait_for_keys_taken());
    // Whether the 40x40 box centred on (cx, cy) holds the white pieces' near-white.
    auto white_piece_near = [](const window_picture& p, int cx, int cy) {
        int n = 0;
        for (int j = -20; j < 20; ++j)
            for (int i = -20; i < 20; ++i) {
                const unsigned c = p.at(cx + i, cy + j);
                n += (c >> 16 & 0xFF) > 240 && (c >> 8 & 0xFF) > 240 && (c & 0xFF) > 230;
            }
        return n > 20;
    };
    const window_picture bare = grab(x, window);
    ASSERT_EQ(bare.w, 640);
    ASSERT_FALSE(white_piece_near(bare, 80, 120)) << "b6 holds no white piece";
    ASSERT_FALSE(white_piece_near(bare, 80, 160)) << "b5 holds no white piece";
    // b7 carried to b8: the picker opens over b8, b7, b6 and b5.
    const std::string w = "--window " + window + " ";
    xdo("mousemove " + w + "80 80 sleep 0.2 mousedown 1 sleep 0.1 mousemove " + w +
        "80 70 sleep 0.1 mousemove " + w + "80 55 sleep 0.1 mousemove " + w +
        "80 40 sleep 0.2 mouseup 1 sleep 0.2");
    move_mouse(window, 600, 300);
    window_picture p;
    EXPECT_TRUE(wait_for([&] {
        p = grab(x, window);
        return white_piece_near(p, 80, 120) && white_piece_near(p, 80, 160);
    })) << "no picker over b6 and b5";
    if (pictures)
        p.write(std::string(pictures) + "/picker.ppm");
    // The idle game with the picker open takes no more than a waiting one.
    // A press on the knight, the fourth from b8, promotes to a knight.
    click_square(window, 1, 3);
    move_mouse(window, 600, 300);
    const std::string saved = folder + "/lastgame.pgn";
    std::remove(saved.c_str());
    type_line("save");
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    const std::string pgn = read_file(saved);
    EXPECT_NE(pgn.find("5. b8=N"), std::string::npos) << pgn;
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, the_clocks_read_as_clocks_and_never_below_zero)
{
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    move_mouse(window, 600, 300);
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    // Waits until the clock lines read as given; the picture then.
    auto clocks_read = [&](const std::string& white, const std::string& black, const char* name) {
        window_picture p;
        const bool read = wait_for([&] {
            p.pixels = x.pixels(std::stoul(window), &p.w, &p.h);
            return p.w == 640 && p.shows_text(white, 362, 412) && p.shows_text(black, 362, 428);
        });
        if (pictures)
            p.write(std::string(pictures) + "/" + name + ".ppm");
        return read;
    };
    EXPECT_TRUE(clocks_read("-> White     5:00", "   Black     5:00", "clocks_start"));
    // At a level of no time per move the clock that runs stays at 0:00.
    type_line("level 0");
    click_square(window, 4, 6);
    click_square(window, 4, 4);
    move_mouse(window, 600, 300);
    EXPECT_TRUE(clocks_read("-> White     0:00", "   Black     0:00", "clocks_level_0"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(clocks_read("-> White     0:00", "   Black     0:00", "clocks_level_0_later"));
    // The plain screen counts the seconds, below zero too.
    type_line("classic");
    EXPECT_TRUE(clocks_read("White Time:   -", "Black Time:    0 seconds", "clocks_classic"));
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, a_drag_carries_the_piece_and_plays_only_on_a_legal_square)
{
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    type_line("level 0");
    move_mouse(window, 600, 300);
    ASSERT_TRUE(wait_for_keys_taken());
    auto picture = [&] { return grab(x, window); };
    // Whether the 40x40 box centred on (cx, cy) holds the white pieces' near-white.
    auto white_piece_near = [](const window_picture& p, int cx, int cy) {
        int n = 0;
        for (int j = -20; j < 20; ++j)
            for (int i = -20; i < 20; ++i) {
                const unsigned c = p.at(cx + i, cy + j);
                n += (c >> 16 & 0xFF) > 240 && (c >> 8 & 0xFF) > 240 && (c & 0xFF) > 230;
            }
        return n > 20;
    };
    const window_picture bare = picture();
    ASSERT_EQ(bare.w, 640);
    ASSERT_FALSE(white_piece_near(bare, 200, 240)) << "e3/e4 hold no white piece";
    // Down on e2, halfway to e4 in steps: the pawn hangs under the pointer.
    const std::string w = "--window " + window + " ";
    xdo("mousemove " + w + "200 280 sleep 0.2 mousedown 1 sleep 0.1 mousemove " + w +
        "200 270 sleep 0.1 mousemove " + w + "200 255 sleep 0.1 mousemove " + w + "200 240 sleep 0.3");
    window_picture mid;
    EXPECT_TRUE(wait_for([&] {
        mid = picture();
        return white_piece_near(mid, 200, 240);
    })) << "the pawn does not follow the pointer";
    if (pictures)
        mid.write(std::string(pictures) + "/drag_mid.ppm");
    xdo("mousemove " + w + "200 220 sleep 0.1 mousemove " + w + "200 200 sleep 0.2 mouseup 1 sleep 0.2");
    move_mouse(window, 600, 300);
    const std::string saved = folder + "/lastgame.gam";
    std::remove(saved.c_str());
    type_line("save");
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    std::vector<std::string> moves = saved_moves(read_file(saved));
    ASSERT_EQ(moves.size(), 2u) << read_file(saved);
    EXPECT_EQ(moves[0], "e2-e4");

    // d2 dropped on d5, where it may not go, and g1 dropped beside the board: nothing is played.
    const window_picture before = picture();
    xdo("mousemove " + w + "160 280 sleep 0.2 mousedown 1 sleep 0.1 mousemove " + w +
        "160 240 sleep 0.1 mousemove " + w + "160 170 sleep 0.1 mousemove " + w +
        "160 160 sleep 0.2 mouseup 1 sleep 0.2");
    xdo("mousemove " + w + "280 320 sleep 0.2 mousedown 1 sleep 0.1 mousemove " + w +
        "400 320 sleep 0.1 mousemove " + w + "500 300 sleep 0.2 mouseup 1 sleep 0.2");
    move_mouse(window, 600, 300);
    std::remove(saved.c_str());
    type_line("save");
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    moves = saved_moves(read_file(saved));
    EXPECT_EQ(moves.size(), 2u) << read_file(saved);
    // The board as it was: no piece, dot or mark left behind.
    const window_picture after = picture();
    int differing = 0;
    for (int y = 20; y < 340; ++y)
        for (int i = 20; i < 340; ++i)
            differing += after.at(i, y) != before.at(i, y);
    EXPECT_EQ(differing, 0);
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, a_drag_at_twice_the_size_plays_the_move)
{
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid, {"scale", "2"});
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    type_line("level 0");
    ASSERT_TRUE(wait_for_keys_taken());
    // g1 to f3 in window pixels: every picture pixel is 2 x 2 of them.
    const std::string w = "--window " + window + " ";
    xdo("mousemove " + w + "560 640 sleep 0.2 mousedown 1 sleep 0.1 mousemove " + w +
        "540 600 sleep 0.1 mousemove " + w + "500 520 sleep 0.1 mousemove " + w +
        "480 480 sleep 0.2 mouseup 1 sleep 0.2");
    move_mouse(window, 1200, 600);
    const std::string saved = folder + "/lastgame.gam";
    std::remove(saved.c_str());
    type_line("save");
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    const std::vector<std::string> moves = saved_moves(read_file(saved));
    ASSERT_FALSE(moves.empty()) << read_file(saved);
    EXPECT_EQ(moves[0], "Ng1-f3");
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

namespace {

// The window's picture as the X server shows it now; an empty one (0 x 0)
// while the server cannot give it (a window not yet shown).
window_picture picture_of(x_client& x, const std::string& window)
{
    window_picture p = grab(x, window);
    if (p.pixels.size() != static_cast<std::size_t>(p.w) * p.h || p.pixels.empty())
        p = {};
    return p;
}

// The window's size as the X server has it.
std::pair<int, int> window_size(const x_client& x, const std::string& window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x.display, std::stoul(window), &attributes))
        return {0, 0};
    return {attributes.width, attributes.height};
}

// Publishes the work area of each virtual desktop (x, y, width, height
// each) on the root window, as a window manager does; none takes it away.
void publish_work_area(const x_client& x, const std::vector<long>& areas, long current = 0)
{
    const Window root = DefaultRootWindow(x.display);
    const Atom work_area = XInternAtom(x.display, "_NET_WORKAREA", False);
    const Atom desktop = XInternAtom(x.display, "_NET_CURRENT_DESKTOP", False);
    if (areas.empty()) {
        XDeleteProperty(x.display, root, work_area);
        XDeleteProperty(x.display, root, desktop);
    } else {
        XChangeProperty(x.display, root, work_area, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(areas.data()), static_cast<int>(areas.size()));
        XChangeProperty(x.display, root, desktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&current), 1);
    }
    XSync(x.display, False);
}

// The picture of a window enlarged s times, at the picture's own size.
window_picture shrunk(const window_picture& p, int s)
{
    window_picture out;
    out.w = p.w / s;
    out.h = p.h / s;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            out.pixels.push_back(p.at(x * s, y * s));
    return out;
}

// The pixels at which two pictures of one size differ, outside the rows
// y1 <= y < y2.
int differing_pixels(const window_picture& a, const window_picture& b, int y1 = 0, int y2 = 0)
{
    if (a.w != b.w || a.h != b.h)
        return -1;
    int n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w && (y < y1 || y >= y2); ++x)
            n += a.at(x, y) != b.at(x, y);
    return n;
}

// The window's picture once it has stood still for 300 ms (a line that
// has just run is followed by the next prompt).
window_picture settled_picture(x_client& x, const std::string& window)
{
    window_picture p;
    wait_for([&] {
        p = picture_of(x, window);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return p.w > 0 && differing_pixels(picture_of(x, window), p) == 0;
    });
    return p;
}

// Where two pictures of one size differ: the box round the differing
// pixels, for a failure's message.
std::string differing_box(const window_picture& a, const window_picture& b)
{
    int x1 = a.w, y1 = a.h, x2 = -1, y2 = -1;
    for (int y = 0; y < a.h && a.w == b.w && a.h == b.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
            }
    return x2 < 0 ? "nowhere"
                  : std::to_string(x1) + "," + std::to_string(y1) + " to " + std::to_string(x2) + "," +
                        std::to_string(y2);
}

// The thinking line's rows, which two games need not agree on.
constexpr int THINK_TOP = 360;
constexpr int THINK_BOTTOM = 410;

// The centre of button i in picture pixels.
int button_centre_x(int i) { return BUTTON_LEFT + BUTTON_STEP * i + BUTTON_WIDTH / 2; }
constexpr int BUTTON_CENTRE_Y = BUTTON_TOP + BUTTON_HEIGHT / 2;

int button_index(const std::string& label)
{
    for (std::size_t i = 0; i < WINDOW_BUTTONS.size(); ++i)
        if (label == WINDOW_BUTTONS[i].label)
            return static_cast<int>(i);
    return -1;
}

// A virtual X server of a given size beside the suite's, for the time of
// a test; the suite's helpers talk to it while it lives.
struct other_screen {
    pid_t pid = 0;
    std::string name;
    std::string& display;
    std::string saved;

    other_screen(std::string& suite_display, const std::string& size) : display(suite_display)
    {
        pid = start_xvfb(size, &name);
        if (pid <= 0)
            return;
        saved = display;
        display = name;
    }
    ~other_screen()
    {
        if (pid <= 0)
            return;
        display = saved;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    other_screen(const other_screen&) = delete;
    other_screen& operator=(const other_screen&) = delete;
};

// The pixels of a PNG file of 8-bit RGBA rows without filtering (as the
// icon generator writes them) as 0xAARRGGBB; empty when it is not one.
std::vector<std::uint32_t> png_pixels(const std::string& bytes, int* w, int* h)
{
    std::string packed;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        auto be32 = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 24 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3]));
        };
        const std::uint32_t length = be32(at);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR") {
            *w = static_cast<int>(be32(at + 8));
            *h = static_cast<int>(be32(at + 12));
        }
        if (type == "IDAT")
            packed += bytes.substr(at + 8, length);
        at += 12 + length;
    }
    std::vector<unsigned char> rows(static_cast<std::size_t>(*w) * *h * 4 + *h);
    uLongf size = rows.size();
    if (*w <= 0 ||
        uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        size != rows.size())
        return {};
    std::vector<std::uint32_t> out;
    for (int y = 0; y < *h; ++y) {
        const unsigned char* row = rows.data() + static_cast<std::size_t>(y) * (*w * 4 + 1);
        if (row[0] != 0)
            return {};
        for (int x = 0; x < *w; ++x) {
            const unsigned char* p = row + 1 + x * 4;
            out.push_back(static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[0]) << 16 |
                          static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
        }
    }
    return out;
}

// The window's _NET_WM_ICON: each image's size and pixels.
struct icon_image {
    int w, h;
    std::vector<std::uint32_t> pixels;
};
std::vector<icon_image> window_icons(const x_client& x, const std::string& window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<icon_image> icons;
    if (XGetWindowProperty(x.display, std::stoul(window), XInternAtom(x.display, "_NET_WM_ICON", False), 0,
                           1 << 20, False, XA_CARDINAL, &type, &format, &count, &left, &data) != Success ||
        !data)
        return icons;
    const long* items = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i + 2 <= count;) {
        icon_image image{static_cast<int>(items[i]), static_cast<int>(items[i + 1]), {}};
        const unsigned long n = static_cast<unsigned long>(image.w) * image.h;
        if (image.w <= 0 || image.h <= 0 || i + 2 + n > count)
            break;
        for (unsigned long j = 0; j < n; ++j)
            image.pixels.push_back(static_cast<std::uint32_t>(items[i + 2 + j]));
        icons.push_back(image);
        i += 2 + n;
    }
    XFree(data);
    return icons;
}

// The window's class: its name and class.
std::pair<std::string, std::string> window_class(const x_client& x, const std::string& window)
{
    XClassHint hint{};
    if (!XGetClassHint(x.display, std::stoul(window), &hint))
        return {};
    std::pair<std::string, std::string> out = {hint.res_name ? hint.res_name : "",
                                               hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return out;
}

// Ends a game that a failed check left running, so that the next test
// finds its own window alone.
struct game_reaper {
    const pid_t& pid;
    ~game_reaper()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

TEST_F(x11_test, every_button_does_what_its_typed_command_does)
{
    // One game driven by typed commands, one by the buttons: after every
    // step both windows show the same picture (the thinking line apart,
    // which two searches need not agree on). A move typed between the
    // steps gives New and Takeback a game to work on.
    struct step {
        const char* button;  // nullptr: the move is typed in both games
        const char* line;
    };
    const step steps[] = {{"Level +", "level 1"}, {"Level -", "level 0"}, {"Flip", "flip"},
                          {"Flip", "flip"},       {"Hint", "hint"},       {nullptr, "e4"},
                          {"New", "new"},         {nullptr, "d4"},        {"Takeback", "takeback"},
                          {"Save", "save"},       {"Load", "load"}};
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    std::vector<window_picture> shown[2];
    for (const bool click : {false, true}) {
        pid_t game_pid = 0;
        game_reaper reaper{game_pid};
        const std::string window = open_game(&game_pid);
        ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
        x_client x(display);
        type_line("level 0");
        ASSERT_TRUE(wait_for_keys_taken());
        // The pointer rests on the row of buttons in both games.
        move_mouse(window, button_centre_x(0), BUTTON_CENTRE_Y);
        window_picture before = settled_picture(x, window);
        for (const step& s : steps) {
            if (!s.button) {
                type_line(s.line);
                ASSERT_TRUE(wait_for_keys_taken()) << s.line;
                move_mouse(window, button_centre_x(0), BUTTON_CENTRE_Y);
                before = settled_picture(x, window);
                continue;
            }
            if (click) {
                const int i = button_index(s.button);
                ASSERT_GE(i, 0) << s.button;
                xdo("mousemove --window " + window + " " + std::to_string(button_centre_x(i)) + " " +
                    std::to_string(BUTTON_CENTRE_Y) + " sleep 0.2 click 1 sleep 0.2");
                move_mouse(window, button_centre_x(0), BUTTON_CENTRE_Y);
            } else {
                type_line(s.line);
            }
            // Every step changes the screen; it is read once it has stood still.
            window_picture now;
            EXPECT_TRUE(wait_for([&] {
                now = picture_of(x, window);
                if (differing_pixels(now, before, THINK_TOP, THINK_BOTTOM) == 0)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return differing_pixels(picture_of(x, window), now) == 0;
            })) << s.button
                << " changed nothing";
            shown[click].push_back(now);
            before = now;
        }
        if (pictures && click)
            shown[click][1].write(std::string(pictures) + "/buttons_scale_1.ppm");
        type_line("quit");
        EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
    }
    ASSERT_EQ(shown[0].size(), shown[1].size());
    for (std::size_t i = 0, j = 0; i < std::size(steps); ++i) {
        if (!steps[i].button)
            continue;
        EXPECT_EQ(differing_pixels(shown[0][j], shown[1][j], THINK_TOP, THINK_BOTTOM), 0)
            << steps[i].button << " against " << steps[i].line << ": "
            << differing_box(shown[0][j], shown[1][j]);
        ++j;
    }
}

TEST_F(x11_test, the_window_fits_the_work_area_below_a_title_bar)
{
    struct desktop_case {
        const char* what;
        const char* screen;
        std::vector<long> work_areas;
        long current;
        std::vector<std::string> args;
        int w, h;
        const char* warning;
    };
    const desktop_case cases[] = {
        {"a full HD screen, no work area", "1920x1080", {}, 0, {}, 1280, 960, nullptr},
        {"a panel of 27 pixels", "1920x1080", {0, 27, 1920, 1053}, 0, {}, 1280, 960, nullptr},
        {"panels that leave 990 rows", "1920x1080", {0, 45, 1920, 990}, 0, {}, 640, 480, nullptr},
        {"the second desktop's work area",
         "1920x1080",
         {0, 0, 1920, 1080, 0, 0, 1920, 900},
         1,
         {},
         640,
         480,
         nullptr},
        {"scale 3 asked for",
         "1920x1080",
         {},
         0,
         {"scale", "3"},
         1280,
         960,
         "Scale 3 does not fit; the window takes 2\n"},
        {"a laptop screen", "1366x768", {}, 0, {}, 640, 480, nullptr},
        {"a laptop screen with a work area", "1366x768", {0, 0, 1366, 740}, 0, {}, 640, 480, nullptr},
        {"scale 2 asked for on a laptop",
         "1366x768",
         {},
         0,
         {"scale", "2"},
         640,
         480,
         "Scale 2 does not fit; the window takes 1\n"},
    };
    for (const desktop_case& c : cases) {
        std::unique_ptr<other_screen> laptop;
        if (std::string(c.screen) != "1920x1080") {
            laptop = std::make_unique<other_screen>(display, c.screen);
            ASSERT_GT(laptop->pid, 0) << "no server of " << c.screen;
        }
        x_client x(display);
        ASSERT_NE(x.display, nullptr);
        // The server keeps the root window's properties for the next test
        // unless they are taken away, whatever this one finds.
        struct work_area_remover {
            const x_client& x;
            ~work_area_remover() { publish_work_area(x, {}); }
        } remover{x};
        publish_work_area(x, c.work_areas, c.current);
        pid_t game_pid = 0;
        game_reaper reaper{game_pid};
        const std::string window = open_game(&game_pid, c.args);
        ASSERT_FALSE(window.empty()) << c.what << ": " << read_file(folder + "/console.txt");
        EXPECT_EQ(window_size(x, window), std::make_pair(c.w, c.h)) << c.what;
        type_line("quit");
        EXPECT_EQ(wait_exit(game_pid), 0) << c.what;
        EXPECT_EQ(read_file(folder + "/console.txt"), c.warning ? c.warning : "") << c.what;
    }
}

TEST_F(x11_test, plus_minus_and_scale_change_the_window_and_keep_the_game_and_the_pointer)
{
    // The pictures are read with the game's font.
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    pid_t game_pid = 0;
    game_reaper reaper{game_pid};
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    type_line("level 0");
    type_line("e4");
    ASSERT_TRUE(wait_for_keys_taken());
    // The pointer beside the board at either scale, where it marks no square.
    move_mouse(window, 5, 5);
    type_line("display");
    ASSERT_TRUE(wait_for_keys_taken());
    const window_picture small = settled_picture(x, window);
    int pointer_x = 0, pointer_y = 0;
    auto pointer = [&] {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &pointer_x, &pointer_y, &wx,
                      &wy, &mask);
        return std::make_pair(pointer_x, pointer_y);
    };
    const auto pointer_before = pointer();

    // The window keeps the keyboard through every change, wherever the
    // pointer is (after the shrink below, outside the window).
    auto size_becomes = [&](int w, int h) {
        return wait_for([&] { return window_size(x, window) == std::make_pair(w, h); });
    };
    // The message line (y 425-432) tells the scale; the rest of the screen
    // is the game as it was, every picture pixel now 2 x 2.
    constexpr int MESSAGE_TOP = 425, MESSAGE_BOTTOM = 433;
    xdo("key plus");
    ASSERT_TRUE(size_becomes(1280, 960));
    window_picture big;
    ASSERT_TRUE(wait_for([&] {
        big = picture_of(x, window);
        return big.w == 1280 && shrunk(big, 2).shows_text("Scale = 2", 40, MESSAGE_TOP);
    }));
    if (const char* pictures = std::getenv("QUORVEL_TEST_PICTURES"))
        big.write(std::string(pictures) + "/after_plus.ppm");
    EXPECT_EQ(differing_pixels(shrunk(big, 2), small, MESSAGE_TOP, MESSAGE_BOTTOM), 0)
        << differing_box(shrunk(big, 2), small);
    EXPECT_EQ(pointer(), pointer_before) << "the pointer moved";
    // Larger than the desktop takes: a warning, and the window stays.
    xdo("key plus");
    EXPECT_TRUE(wait_for([&] {
        return shrunk(picture_of(x, window), 2)
            .shows_text("Scale 3 does not fit; the window takes 2", 40, MESSAGE_TOP);
    }));
    EXPECT_EQ(window_size(x, window), std::make_pair(1280, 960));
    // At twice the size the clicks find their squares: d2-d4.
    xdo("mousemove --window " + window + " 320 560 sleep 0.2 click 1 sleep 0.2 mousemove --window " + window +
        " 320 400 sleep 0.2 click 1 sleep 0.2");
    move_mouse(window, 1200, 600);
    const std::string saved = folder + "/lastgame.gam";
    std::remove(saved.c_str());
    type_line("save");
    ASSERT_TRUE(wait_for([&] { return file_exists(saved); }));
    const std::vector<std::string> moves = saved_moves(read_file(saved));
    ASSERT_GE(moves.size(), 3u) << read_file(saved);
    EXPECT_EQ(moves[0], "e2-e4");
    EXPECT_EQ(moves[2], "d2-d4");

    xdo("key minus");
    EXPECT_TRUE(size_becomes(640, 480));
    type_line("scale 2");
    EXPECT_TRUE(size_becomes(1280, 960));
    type_line("scale 1");
    EXPECT_TRUE(size_becomes(640, 480));
    // A minus at scale 1 does nothing; in a line it is a character.
    xdo("key minus");
    type_line("e2-e4");
    EXPECT_TRUE(wait_for(
        [&] { return picture_of(x, window).shows_text("Bad Move or Command, Try 'help' ", 40, 425); }));
    EXPECT_EQ(window_size(x, window), std::make_pair(640, 480));
    // The close button still ends the game once the scale has changed.
    xdo("key plus");
    ASSERT_TRUE(size_becomes(1280, 960));
    x.request_close(std::stoul(window));
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, the_window_has_the_launchers_class_and_knight)
{
    pid_t game_pid = 0;
    game_reaper reaper{game_pid};
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    // The launcher's icon, as installed beside the desktop entry.
    int w = 0, h = 0;
    const std::vector<std::uint32_t> launcher =
        png_pixels(read_file(QUORVEL_ICON_DIR "/32x32/quorvel.png"), &w, &h);
    ASSERT_EQ(w, 32);
    ASSERT_FALSE(launcher.empty());
    const std::string entry = read_file(QUORVEL_SOURCE_DIR "/packaging/quorvel.desktop");
    // Both at the start and once the window has been set to another scale.
    for (const char* pressed : {"", "plus"}) {
        if (*pressed) {
            xdo(std::string("key ") + pressed);
            ASSERT_TRUE(wait_for([&] { return window_size(x, window) == std::make_pair(1280, 960); }));
        }
        EXPECT_EQ(window_class(x, window), std::make_pair(std::string("quorvel"), std::string("Quorvel")));
        EXPECT_NE(entry.find("\nStartupWMClass=" + window_class(x, window).second + "\n"), std::string::npos);
        const std::vector<icon_image> icons = window_icons(x, window);
        std::vector<int> sizes;
        for (const icon_image& icon : icons)
            sizes.push_back(icon.w);
        EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64}));
        for (const icon_image& icon : icons)
            if (icon.w == 32) {
                EXPECT_EQ(icon.pixels, launcher) << "the window's knight is the launcher's";
            }
    }
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, the_hover_frame_goes_when_the_pointer_leaves_the_window)
{
    pid_t game_pid = 0;
    game_reaper reaper{game_pid};
    const std::string window = open_game(&game_pid);
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    x_client x(display);
    // Room above the window for the pointer to leave by, over a8.
    xdo("windowmove --sync " + window + " 300 200");
    for (const bool classic : {false, true}) {
        if (classic)
            type_line("classic");
        move_mouse(window, 600, 300);
        ASSERT_TRUE(wait_for_keys_taken());
        const std::vector<unsigned> bare = picture_of(x, window).square(0, 0);
        move_mouse(window, 40, 40);
        EXPECT_TRUE(wait_for([&] { return picture_of(x, window).square(0, 0) != bare; }))
            << "no hover mark on a8";
        // Straight up out of the window.
        move_mouse(window, 40, -30);
        if (!classic) {
            EXPECT_TRUE(wait_for([&] { return picture_of(x, window).square(0, 0) == bare; }))
                << "the hover mark stayed on a8";
        } else {
            // The plain screen keeps the square the pointer left by.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_NE(picture_of(x, window).square(0, 0), bare) << "classic lost its hover mark";
        }
    }
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
}

TEST_F(x11_test, the_pointer_stays_where_it_was_when_the_game_starts)
{
    x_client x(display);
    ASSERT_NE(x.display, nullptr);
    // Inside the window to be, away from its middle, at scale 1 and 2.
    struct start_case {
        std::vector<std::string> args;
        int x, y;
    };
    for (const start_case& c : {start_case{{"scale", "1"}, 100, 100}, start_case{{}, 700, 500}}) {
        xdo("mousemove " + std::to_string(c.x) + " " + std::to_string(c.y));
        pid_t game_pid = 0;
        game_reaper reaper{game_pid};
        const std::string window = open_game(&game_pid, c.args);
        ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
        Window root = 0, child = 0;
        int px = 0, py = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &px, &py, &wx, &wy, &mask);
        EXPECT_EQ(std::make_pair(px, py), std::make_pair(c.x, c.y));
        type_line("quit");
        EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
    }
}

TEST_F(x11_test, the_table_sizes_stand_on_the_plain_first_screen_only)
{
    // The pictures are read with the game's font.
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    for (const bool classic : {false, true}) {
        x_client x(display);
        ASSERT_NE(x.display, nullptr);
        pid_t game_pid = start_game(classic ? std::vector<std::string>{"classic", "scale", "1"}
                                            : std::vector<std::string>{"scale", "1"});
        game_reaper reaper{game_pid};
        std::string window;
        ASSERT_TRUE(wait_for([&] {
            window = xdo("search --onlyvisible --name '^Quorvel$'");
            return !window.empty();
        }));
        window = window.substr(0, window.find('\n'));
        // The first screen, once the prompt stands below the board.
        window_picture first;
        ASSERT_TRUE(wait_for([&] {
            first = picture_of(x, window);
            return first.w == 640 && first.shows_text("  White(1): ", 2, 412);
        }));
        EXPECT_EQ(first.shows_text("Hash size = 262144 entries,", 360, 80), classic);
        EXPECT_EQ(first.shows_text("Pawn size = 65536 entries,", 360, 102), classic);
        if (!classic) {
            EXPECT_TRUE(first.blank(360, 40, 280, 100));
        }
        xdo("windowfocus --sync " + window);
        ASSERT_TRUE(wait_until_reading());
        type_line("quit");
        EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
    }
}

namespace {

// The first of some usual opening moves that is legal for White in pos,
// else the first legal move that promotes nothing.
move white_move_for(const position& pos)
{
    const auto square_name = [](int sq) {
        return std::string{static_cast<char>('a' + file_of(sq)), static_cast<char>('1' + rank_of(sq))};
    };
    const std::vector<move> moves = legal_moves(pos);
    for (const char* wanted : {"e2e4", "d2d4", "g1f3", "b1c3", "f1c4", "c2c4", "e1g1", "a2a3", "h2h3"})
        for (const move m : moves)
            if (square_name(move_from(m)) + square_name(move_to(m)) == wanted)
                return m;
    for (const move m : moves)
        if (rank_of(move_to(m)) != 7 || pos.board[move_from(m)].type != PAWN)
            return m;
    return moves.front();
}

}  // namespace

TEST_F(x11_test, at_strength_1000_the_computer_answers_clicked_moves_with_legal_ones)
{
    if (!system_driver) {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
    }
    x_client x(display);
    ASSERT_NE(x.display, nullptr);
    // Started below the range: the console says so and the game plays at its lowest.
    pid_t game_pid = 0;
    const std::string window = open_game(&game_pid, {"scale", "1", "strength", "500"});
    ASSERT_FALSE(window.empty()) << read_file(folder + "/console.txt");
    game_reaper reaper{game_pid};
    const char* pictures = std::getenv("QUORVEL_TEST_PICTURES");
    window_picture p;
    ASSERT_TRUE(wait_for([&] {
        p = picture_of(x, window);
        return p.w == 640 && p.shows_text("  Strength 800   Level 5", 380, 30);
    })) << "the panel shows the strength given at start-up";

    type_line("level 1");
    type_line("strength 1000");
    ASSERT_TRUE(wait_for_keys_taken()) << read_file(folder + "/console.txt");
    const std::string saved = folder + "/lastgame.gam";
    position pos{};
    setup_board(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 'w', 1);
    constexpr int ROUNDS = 4;
    for (int round = 1; round <= ROUNDS; ++round) {
        // The human's move by two clicks, White at the bottom.
        const move m = white_move_for(pos);
        click_square(window, file_of(move_from(m)), 7 - rank_of(move_from(m)));
        click_square(window, file_of(move_to(m)), 7 - rank_of(move_to(m)));
        park_mouse(window, 7, 3);
        // The game saved once the computer has answered: every move legal.
        std::remove(saved.c_str());
        type_line("save");
        ASSERT_TRUE(wait_for([&] { return file_exists(saved); })) << "round " << round;
        const std::vector<std::string> moves = saved_moves(read_file(saved));
        ASSERT_EQ(moves.size(), static_cast<std::size_t>(2 * round)) << read_file(saved);
        setup_board(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 'w', 1);
        for (const std::string& text : moves) {
            bool legal = false;
            for (const move candidate : legal_moves(pos)) {
                char written[MOVE_TEXT_SIZE];
                print_move(pos, candidate, written);
                if (text == written) {
                    make_move(pos, candidate);
                    legal = true;
                    break;
                }
            }
            ASSERT_TRUE(legal) << text << " in " << read_file(saved);
        }
        if (mate_status(pos) != 0)
            break;
    }

    p = settled_picture(x, window);
    if (pictures)
        p.write(std::string(pictures) + "/strength.ppm");
    EXPECT_TRUE(p.shows_text("  Strength 1000   Level 1", 380, 30)) << "the panel's strength line";
    EXPECT_TRUE(p.shows_text("  Quorvel version 2.32", 380, 20)) << "the banner above it";
    const std::string pgn = read_file(folder + "/lastgame.pgn");
    EXPECT_NE(pgn.find("[Black \"Quorvel (1000)\"]\n"), std::string::npos) << pgn;
    type_line("quit");
    EXPECT_EQ(wait_exit(game_pid), 0) << read_file(folder + "/console.txt");
    // The console's lines are written out by the end.
    EXPECT_NE(read_file(folder + "/console.txt")
                  .find("The strength is 800 to 2400 or max; the computer plays at 800\n"),
              std::string::npos)
        << read_file(folder + "/console.txt");
}
