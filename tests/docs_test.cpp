// SPDX-License-Identifier: GPL-3.0-or-later
// The documentation against the programs: every command of the game window
// (from its command table) is in the README's table of commands and the
// manual page's COMMANDS, and every option of the UCI engine (as a real
// session lists them) in the README's list of options and the manual
// page's UCI OPTIONS, each spin option with its range written "min-max".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/command_table.h"
#include "process_util.h"

namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A manual page's text with its escaped minus signs ("1\-64") written as
// the reader sees them ("1-64").
std::string man_text(const std::string& path)
{
    std::string text = read_text(path);
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
        text.erase(at, 1);
    return text;
}

// The part of text from the line start_marker begins to the next line
// that end_marker begins (or the end).
std::string section(const std::string& text, const std::string& start_marker, const std::string& end_marker)
{
    const std::size_t start = text.find("\n" + start_marker);
    if (start == std::string::npos)
        return "";
    const std::size_t end = text.find("\n" + end_marker, start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Whether the line holds word as a whole word.
bool has_word(const std::string& line, const std::string& word)
{
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        const bool starts = at == 0 || !is_word_char(line[at - 1]);
        const bool ends = at + word.size() == line.size() || !is_word_char(line[at + word.size()]);
        if (starts && ends)
            return true;
    }
    return false;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// How a command is typed: its name, or for a command with a digit its
// first and last forms.
std::vector<std::string> typed_forms(const window_command_name& command)
{
    const std::string name(command.name);
    if (command.digit)
        return {name + " 0", name + " 9"};
    return {name};
}

// Whether the README's table of window commands (a row of the "Playing"
// section) names the command in code quotes.
bool readme_names_command(const std::string& readme, const std::string& form)
{
    for (const std::string& line : lines_of(section(readme, "## Playing", "## ")))
        if (line.rfind("| ", 0) == 0 && line.find("`" + form + "`") != std::string::npos)
            return true;
    return false;
}

// Whether the COMMANDS section of the manual page names the command in
// bold (a .B, .BR or .BI line).
bool man_names_command(const std::string& man, const std::string& form)
{
    for (const std::string& line : lines_of(section(man, ".SH COMMANDS", ".SH ")))
        if (line.rfind(".B", 0) == 0 && has_word(line, form))
            return true;
    return false;
}

// One option of the engine, from its "option name N type T ..." line.
struct uci_option {
    std::string name;
    std::string type;
    std::string range;  // "min-max" for a spin, else ""
};

// The options a real session lists in its answer to "uci".
std::vector<uci_option> engine_options()
{
    child_process engine;
    EXPECT_TRUE(start_process(engine, {QUORVEL_UCI}));
    send_line(engine, "uci");
    EXPECT_TRUE(wait_for(engine, "uciok", nullptr));
    send_line(engine, "quit");
    EXPECT_EQ(finish_process(engine), 0);
    std::vector<uci_option> options;
    for (const std::string& line : engine.lines) {
        std::istringstream words(line);
        std::string word, name;
        words >> word;
        if (word != "option")
            continue;
        words >> word;  // "name"
        while (words >> word && word != "type")
            name += (name.empty() ? "" : " ") + word;
        uci_option o{name, "", ""};
        words >> o.type;
        std::string min, max;
        while (words >> word) {
            if (word == "min")
                words >> min;
            else if (word == "max")
                words >> max;
        }
        if (o.type == "spin")
            o.range = min + "-" + max;
        options.push_back(o);
    }
    return options;
}

// Whether some mention of the option (marker) is followed, before the
// paragraph ends or another option is named, by its range. Paragraphs end
// at a blank line, or at a line a paragraph macro of a manual page begins.
bool documents_option(const std::string& text, const std::string& marker, const std::string& range,
                      const std::vector<std::string>& other_markers)
{
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        if (range.empty())
            return true;
        std::size_t end = text.size();
        for (const char* paragraph_end : {"\n\n", "\n.TP", "\n.PP", "\n.SH", "\n.SS"})
            end = std::min(end, text.find(paragraph_end, at));
        for (const std::string& other : other_markers)
            end = std::min(end, text.find(other, at + marker.size()));
        if (text.substr(at, end - at).find(range) != std::string::npos)
            return true;
    }
    return false;
}

// The paragraph of text (between blank lines) that holds the most of the
// markers: the list of options.
std::string list_paragraph(const std::string& text, const std::vector<std::string>& markers)
{
    std::string best;
    std::size_t best_count = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string paragraph = text.substr(start, end - start);
        const std::size_t count =
            static_cast<std::size_t>(std::count_if(markers.begin(), markers.end(), [&](const std::string& m) {
                return paragraph.find(m) != std::string::npos;
            }));
        if (count > best_count) {
            best = paragraph;
            best_count = count;
        }
        start = end + 2;
    }
    return best;
}

const std::string SOURCE = QUORVEL_SOURCE_DIR;

}  // namespace

TEST(Docs, EveryWindowCommandIsInTheReadmeAndTheManualPage)
{
    constexpr auto commands = window_command_names();
    const std::string readme = read_text(SOURCE + "/README.md");
    const std::string man = man_text(SOURCE + "/packaging/man/quorvel.6.in");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(man.empty());
    for (const window_command_name& command : commands)
        for (const std::string& form : typed_forms(command)) {
            EXPECT_TRUE(readme_names_command(readme, form))
                << "README.md's table of commands lacks `" << form << "`";
            EXPECT_TRUE(man_names_command(man, form)) << "quorvel.6's COMMANDS lack " << form;
        }
}

TEST(Docs, EveryUciOptionIsInTheReadmeAndTheManualPageWithItsRange)
{
    const std::vector<uci_option> options = engine_options();
    ASSERT_GE(options.size(), 1u);
    std::vector<std::string> readme_markers, man_markers;
    for (const uci_option& o : options) {
        readme_markers.push_back("`" + o.name + "`");
        man_markers.push_back("\n.B " + o.name);
    }
    // The README's list of options (the paragraph of its UCI section that
    // names the most of them), and the manual page's section of them.
    const std::string readme =
        list_paragraph(section(read_text(SOURCE + "/README.md"), "## The UCI engine", "## "), readme_markers);
    const std::string man =
        section(man_text(SOURCE + "/packaging/man/quorvel-uci.6.in"), ".SH UCI OPTIONS", ".SH ");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(man.empty());
    for (std::size_t i = 0; i < options.size(); ++i) {
        const uci_option& o = options[i];
        std::vector<std::string> readme_others = readme_markers, man_others = man_markers;
        readme_others.erase(readme_others.begin() + static_cast<std::ptrdiff_t>(i));
        man_others.erase(man_others.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_TRUE(documents_option(readme, readme_markers[i], o.range, readme_others))
            << "README.md's list of options: `" << o.name << "`"
            << (o.range.empty() ? "" : " with " + o.range);
        EXPECT_TRUE(documents_option(man, man_markers[i], o.range, man_others))
            << "quorvel-uci.6's UCI OPTIONS: .B " << o.name << (o.range.empty() ? "" : " with " + o.range);
    }
}
