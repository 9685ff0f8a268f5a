// SPDX-License-Identifier: GPL-3.0-or-later
// The tools' command-line reader: flags, values, whole and decimal numbers,
// values checked by the tool, --help, and the one message a wrong command
// line gets; and every tool's answer to --help and to a wrong call.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorvel_version.h"
#include "tool_util.h"

namespace {

// The options of a small tool that uses every kind of call.
struct sample_options {
    // These starting values are spelled out again in DEFAULTS, so a change here needs the same
    // change there.
    bool quiet = false;
    std::string name = "none";
    int games = 10;
    unsigned seed = 1;
    double prior = 0.5;
    std::vector<std::string> files;
    // Kept as the text that was given, and replaced only by text that is_range accepts.
    std::string range = "0-0";
};

// Whether text is "LOW-HIGH" with LOW <= HIGH, both digits.
bool is_range(const char* text)
{
    // low is read first because it becomes the lower limit for high: "3-7" reads 3, then accepts 7
    // from 3 to 99, while "7-3" fails because 3 is below 7.
    long long low = 0, high = 0;
    const std::string t = text;
    const std::size_t dash = t.find('-');
    // The test for a missing dash must come first. With npos both substr calls would yield the
    // whole text, since npos + 1 wraps to 0, and "5" would pass as 5 to 5.
    return dash != std::string::npos && read_int(t.substr(0, dash).c_str(), 0, 99, low) &&
           read_int(t.substr(dash + 1).c_str(), low, 99, high);
}

// Runs the reader over args as a tool's main would, with a memory stream in place of standard
// error. Options read before a stop stay set in o, which should come in freshly made; told is
// replaced by the whole message text, empty when nothing was printed.
options_result read_sample(const std::vector<std::string>& args, sample_options& o, std::string& told)
{
    // A copy, because argv needs pointers to writable characters and args is const.
    std::vector<std::string> words = args;
    // The program's name takes the place of argv[0]. It has to go in before the pointers below are
    // taken, since inserting moves the strings and would leave earlier pointers dangling.
    words.insert(words.begin(), "sample");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    // Ends the array with a null pointer, as main's argv does. The count passed to start_options
    // comes from words, so this entry is not counted.
    argv.push_back(nullptr);

    char* text = nullptr;
    std::size_t size = 0;
    // The stream allocates and grows its own buffer. text and size can be relied on only after a
    // flush or close, and the buffer is then the caller's to free.
    std::FILE* errors = open_memstream(&text, &size);
    option_reader r = start_options(static_cast<int>(words.size()), argv.data(), errors);
    while (next_option(r)) {
        // The || chain stops at the first call that claims the option, and continue then keeps it
        // away from the tests below. The limit for --seed is the largest 32-bit unsigned value, so
        // 4294967296 is refused instead of wrapping to 0.
        if (number(r, "--games", 1, 100, o.games) || number(r, "--seed", 0, 4294967295LL, o.seed) ||
            decimal(r, "--prior", 0.0, 1.0, o.prior))
            continue;
        if (flag(r, "--quiet")) {
            o.quiet = true;
        } else if (value(r, "--name")) {
            o.name = r.value;
        } else if (value(r, "--file")) {
            o.files.push_back(r.value);
        } else if (value(r, "--range")) {
            check_value(r, is_range(r.value));
            // Tested again so that refused text is never stored: after "--range 7-3" the range is
            // still "0-0".
            if (is_range(r.value))
                o.range = r.value;
        } else {
            // Reached only when none of the tests above claimed the word, so a new option needs
            // its own test before this branch.
            unknown_option(r);
        }
    }
    // Closing completes text and size, so it must come before the copy into told, and the free
    // only after that copy.
    std::fclose(errors);
    told.assign(text, size);
    std::free(text);
    return options_end(r);
}

// The options as one line, to compare a whole case at once.
std::string summary(const sample_options& o)
{
    std::ostringstream s;
    // The stream's default format shapes the expected lines: a bool prints as 0 or 1, and a prior
    // given as "1e-1" prints as 0.1.
    s << "quiet " << o.quiet << " name " << o.name << " games " << o.games << " seed " << o.seed << " prior "
      << o.prior << " files";
    // Each name brings its own leading space, so an empty list gives "files range" with a single
    // space between.
    for (const std::string& f : o.files)
        s << " " << f;
    s << " range " << o.range;
    return s.str();
}

const std::string DEFAULTS = "quiet 0 name none games 10 seed 1 prior 0.5 files range 0-0";

// Each case checks the result, the exact message and the state of all the options together. A
// reader that returns the right result but prints twice, or sets an option it should have left
// alone, still fails.
TEST(ToolOptions, ReadsAndRefusesCommandLines)
{
    struct Case {
        // The words after the program's name, which read_sample adds itself.
        std::vector<std::string> args;
        options_result result;
        std::string told;
        // The expected summary, including whatever was set before the reading stopped: "--games 3
        // --help" leaves games at 3.
        std::string options;
    };
    // A repeated number option takes its last value, so "--games 5 --games 100" gives 100. The
    // twenty-digit number does not fit in 64 bits, so it checks that overflow is refused too.
    const Case cases[] = {
        {{}, OPTIONS_READ, "", DEFAULTS},
        {{"--quiet", "--games", "12", "--name", "x y", "--file", "a", "--file", "b", "--prior", "0.25",
          "--seed", "4294967295", "--range", "3-7"},
         OPTIONS_READ,
         "",
         "quiet 1 name x y games 12 seed 4294967295 prior 0.25 files a b range 3-7"},
        {{"--games", "5", "--games", "100", "--prior", "1e-1"},
         OPTIONS_READ,
         "",
         "quiet 0 name none games 100 seed 1 prior 0.1 files range 0-0"},
        // A value is taken as it stands, even when it looks like an option.
        {{"--name", "--help", "--file", "--quiet"},
         OPTIONS_READ,
         "",
         "quiet 0 name --help games 10 seed 1 prior 0.5 files --quiet range 0-0"},

        // Unknown options, however they stand.
        {{"--bogus"}, OPTIONS_BAD, "unknown option --bogus\n", DEFAULTS},
        {{"--bogus", "1"}, OPTIONS_BAD, "unknown option --bogus\n", DEFAULTS},
        {{"plain"}, OPTIONS_BAD, "unknown option plain\n", DEFAULTS},
        {{"--Quiet"}, OPTIONS_BAD, "unknown option --Quiet\n", DEFAULTS},
        {{"--quiet=1"}, OPTIONS_BAD, "unknown option --quiet=1\n", DEFAULTS},
        {{""}, OPTIONS_BAD, "unknown option \n", DEFAULTS},

        // Missing values.
        {{"--games"}, OPTIONS_BAD, "--games needs a value\n", DEFAULTS},
        {{"--quiet", "--name"},
         OPTIONS_BAD,
         "--name needs a value\n",
         "quiet 1 name none games 10 seed 1 prior 0.5 files range 0-0"},
        {{"--prior"}, OPTIONS_BAD, "--prior needs a value\n", DEFAULTS},
        {{"--range"}, OPTIONS_BAD, "--range needs a value\n", DEFAULTS},

        // Bad numbers and values: the option keeps its value.
        {{"--games", "x"}, OPTIONS_BAD, "bad value for --games: x\n", DEFAULTS},
        {{"--games", "0"}, OPTIONS_BAD, "bad value for --games: 0\n", DEFAULTS},
        {{"--games", "101"}, OPTIONS_BAD, "bad value for --games: 101\n", DEFAULTS},
        {{"--games", "12x"}, OPTIONS_BAD, "bad value for --games: 12x\n", DEFAULTS},
        {{"--games", ""}, OPTIONS_BAD, "bad value for --games: \n", DEFAULTS},
        {{"--games", "99999999999999999999"},
         OPTIONS_BAD,
         "bad value for --games: 99999999999999999999\n",
         DEFAULTS},
        {{"--seed", "-1"}, OPTIONS_BAD, "bad value for --seed: -1\n", DEFAULTS},
        {{"--seed", "4294967296"}, OPTIONS_BAD, "bad value for --seed: 4294967296\n", DEFAULTS},
        {{"--prior", "1.5"}, OPTIONS_BAD, "bad value for --prior: 1.5\n", DEFAULTS},
        {{"--prior", "nan"}, OPTIONS_BAD, "bad value for --prior: nan\n", DEFAULTS},
        {{"--prior", "0.5x"}, OPTIONS_BAD, "bad value for --prior: 0.5x\n", DEFAULTS},
        {{"--range", "7-3"}, OPTIONS_BAD, "bad value for --range: 7-3\n", DEFAULTS},

        // The first problem ends the reading: one message, later options unread.
        {{"--games", "x", "--bogus", "--quiet"}, OPTIONS_BAD, "bad value for --games: x\n", DEFAULTS},
        {{"--bogus", "--games", "x"}, OPTIONS_BAD, "unknown option --bogus\n", DEFAULTS},
        {{"--range", "9-1", "--quiet"}, OPTIONS_BAD, "bad value for --range: 9-1\n", DEFAULTS},

        // --help wherever an option stands, and nothing after it is read.
        {{"--help"}, OPTIONS_HELP, "", DEFAULTS},
        {{"-h"}, OPTIONS_HELP, "", DEFAULTS},
        {{"--games", "3", "--help", "--bogus", "--games", "x"},
         OPTIONS_HELP,
         "",
         "quiet 0 name none games 3 seed 1 prior 0.5 files range 0-0"},
        {{"--bogus", "--help"}, OPTIONS_BAD, "unknown option --bogus\n", DEFAULTS},
        {{"--version"}, OPTIONS_VERSION, "", DEFAULTS},
        {{"--quiet", "--version", "--help", "--games", "x"},
         OPTIONS_VERSION,
         "",
         "quiet 1 name none games 10 seed 1 prior 0.5 files range 0-0"},
    };
    for (const Case& c : cases) {
        std::string line;
        // The quotes make an empty argument visible as '' and keep "x y" apart from two words.
        for (const std::string& a : c.args)
            line += "'" + a + "' ";
        // Made anew for each case, so values left by one command line cannot pass for another's.
        sample_options o;
        std::string told;
        EXPECT_EQ(read_sample(c.args, o, told), c.result) << line;
        EXPECT_EQ(told, c.told) << line;
        EXPECT_EQ(summary(o), c.options) << line;
    }
}

// What one run of a program printed and how it ended.
struct program_run {
    // The exit status, or -1 when the shell did not exit normally.
    int status;
    std::string out;
    std::string err;
};

// The bytes of the file unchanged. A file that cannot be opened reads as an empty string.
std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs program with args (a shell word list) in a fresh folder, its input
// empty; a program that would wait or play is stopped by timeout.
program_run run_program(const std::string& program, const std::string& args)
{
    // mkdtemp writes the folder's real name over the six X characters, so the string must be
    // writable and the command can be built only after that call.
    std::string folder = (std::filesystem::temp_directory_path() / "quorvel-tool-XXXXXX").string();
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    // The paths are quoted but args is not, so the shell splits "--bogus 1" into two words and
    // passes none for "". The cd comes first so that out.txt and err.txt land in the fresh folder.
    // A program stopped by timeout ends with status 124, which matches neither 0 nor 2.
    const std::string command =
        "cd '" + folder + "' && timeout 60 '" + program + "' " + args + " < /dev/null > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    // system returns a wait status, not an exit status, hence the macros. Both texts are read
    // here, before the folder is removed.
    program_run run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(folder + "/out.txt"),
                    read_text(folder + "/err.txt")};
    std::filesystem::remove_all(folder);
    return run;
}

struct tool {
    // The name the tool is expected to print for itself in its usage and version lines; program is
    // what gets run.
    const char* name;
    const char* program;
};

std::vector<tool> tools()
{
    std::vector<tool> list = {{"quorvel-match", QUORVEL_MATCH},
                              {"quorvel-tune", QUORVEL_TUNE},
                              {"quorvel-book-lines", QUORVEL_BOOK_LINES}};
#ifdef QUORVEL_SOAK_GAME
    // Present only in builds that define the macro, so the tests also compile without this tool.
    list.push_back({"quorvel-soak-game", QUORVEL_SOAK_GAME});
#endif
    return list;
}

// Every tool prints its usage for --help and its version for --version on
// standard output and ends with status 0, and refuses what it does not take
// with its usage on standard error and status 2, having done nothing else.
TEST(ToolOptions, EveryToolAnswersHelpAndWrongCalls)
{
    for (const tool& t : tools()) {
        // The closing space makes the whole name match, not just the beginning of a longer one.
        const std::string usage = std::string("usage: ") + t.name + " ";
        for (const char* help : {"--help", "-h"}) {
            const program_run run = run_program(t.program, help);
            EXPECT_EQ(run.status, 0) << t.name << " " << help;
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the output begins with the usage.
            EXPECT_EQ(run.out.rfind(usage, 0), 0u) << t.name << " " << help << ": " << run.out;
            EXPECT_EQ(run.err, "") << t.name << " " << help;
        }
        const program_run version = run_program(t.program, "--version");
        EXPECT_EQ(version.status, 0) << t.name;
        EXPECT_EQ(version.out, std::string(t.name) + " " + QUORVEL_VERSION + "\n") << t.name;
        EXPECT_EQ(version.err, "") << t.name;
        for (const char* wrong : {"--bogus", "--bogus 1", "plain-word"}) {
            const program_run run = run_program(t.program, wrong);
            EXPECT_EQ(run.status, 2) << t.name << " " << wrong;
            EXPECT_EQ(run.out, "") << t.name << " " << wrong;
            // Looked for anywhere in the text, because a message naming the fault may stand before
            // the usage.
            EXPECT_NE(run.err.find(usage), std::string::npos) << t.name << " " << wrong << ": " << run.err;
        }
    }
}

// The tools' own options: each message names the fault, then the usage.
TEST(ToolOptions, ToolsNameWhatIsWrong)
{
    struct Case {
        const char* program;
        const char* args;
        const char* first_line;
    };
    // g.pgn does not exist in the fresh folder, yet the expected line is about the bad option
    // after it, so options must be checked before the file is opened. For quorvel-book-lines the
    // usage itself is the first line.
    const Case cases[] = {
        {QUORVEL_TUNE, "", "no games: give at least one --pgn FILE"},
        {QUORVEL_TUNE, "--pgn", "--pgn needs a value"},
        {QUORVEL_TUNE, "--pgn g.pgn --passes x", "bad value for --passes: x"},
        {QUORVEL_TUNE, "--pgn g.pgn --prior 2", "bad value for --prior: 2"},
        {QUORVEL_TUNE, "--pgn g.pgn --held-out 1", "bad value for --held-out: 1"},
        {QUORVEL_TUNE, "--skip-captures --bogus", "unknown option --bogus"},
        {QUORVEL_MATCH, "--games 0", "bad value for --games: 0"},
        {QUORVEL_MATCH, "--tc 0+1", "bad value for --tc: 0+1"},
        {QUORVEL_MATCH, "--tc 40/10+x", "bad value for --tc: 40/10+x"},
        {QUORVEL_MATCH, "--random-plies 5-2", "bad value for --random-plies: 5-2"},
        {QUORVEL_MATCH, "--sprt 5,0", "bad value for --sprt: 5,0"},
        {QUORVEL_MATCH, "--quiet --tally", "--tally needs a value"},
        {QUORVEL_MATCH, "--proto2 cecp", "bad value for --proto2: cecp"},
        {QUORVEL_MATCH, "--proto1 xboard --movetime 1500",
         "--movetime must be whole seconds for an xboard engine"},
        {QUORVEL_BOOK_LINES, "check",
         "usage: quorvel-book-lines make openings.tsv games.pgn out.txt [depth] [threshold] [workers]"},
        {QUORVEL_BOOK_LINES, "check lines.txt x",
         "usage: quorvel-book-lines make openings.tsv games.pgn out.txt [depth] [threshold] [workers]"},
        {QUORVEL_BOOK_LINES, "check lines.txt 8 100 4 5",
         "usage: quorvel-book-lines make openings.tsv games.pgn out.txt [depth] [threshold] [workers]"},
        {QUORVEL_BOOK_LINES, "check lines.txt 8 100 0",
         "usage: quorvel-book-lines make openings.tsv games.pgn out.txt [depth] [threshold] [workers]"},
#ifdef QUORVEL_SOAK_GAME
        {QUORVEL_SOAK_GAME, "--clock fast", "bad value for --clock: fast"},
        {QUORVEL_SOAK_GAME, "--level 10", "bad value for --level: 10"},
        {QUORVEL_SOAK_GAME, "--max-growth", "--max-growth needs a value"},
#endif
    };
    for (const Case& c : cases) {
        const program_run run = run_program(c.program, c.args);
        EXPECT_EQ(run.status, 2) << c.program << " " << c.args;
        // Only the first line is compared; the usage that follows is left out. Without a newline,
        // find gives npos and the whole text is compared.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line) << c.program << " " << c.args;
        EXPECT_EQ(run.out, "") << c.program << " " << c.args;
    }
}

// A fit from a parameter file says so in the file it writes, and keeps the
// keys it does not fit at that file's values.
TEST(ToolOptions, TheTunerNamesTheFileItStartedFrom)
{
    // This test makes its own folder instead of calling run_program, because the input files must
    // be there before the run and fit.par must be read after it. The process number keeps runs at
    // the same time apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorvel-tune-start-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // tuner starts.
    std::ofstream(folder / "games.pgn")
        << "[Result \"1-0\"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n\n"
           "[Result \"1/2-1/2\"]\n\n1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 1/2-1/2\n";
    std::ofstream(folder / "start.par") << "NULL_MOVE_REDUCTION 3\nMOBILITY_ROOK 2\n";
    const std::string command = "cd '" + folder.string() + "' && timeout 60 '" + QUORVEL_TUNE +
                                "' --pgn games.pgn --start start.par --skip-plies 0 --held-out 2 --passes 1"
                                " --out fit.par < /dev/null > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text((folder / "err.txt").string());
    const std::string text = read_text((folder / "fit.par").string());
    // The newlines on both sides demand a whole line of its own, not a part of a longer one.
    EXPECT_NE(text.find("\n# Fitted from the values of start.par; its other keys kept.\n"), std::string::npos)
        << text;
    // The 3 comes from start.par, and the space after it keeps a value such as 30 from matching.
    EXPECT_NE(text.find("\nNULL_MOVE_REDUCTION          3 "), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}

}  // namespace
