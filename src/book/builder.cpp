// SPDX-License-Identifier: GPL-3.0-or-later
// Book builder: counts how often each move was played from each position in
// a text file of opening lines and writes the positions with a move seen at
// least three times as the book file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "data_file.h"
#include "notation/notation.h"

namespace {

// How the reading of a word ended.
enum word_end : int {
    NO_WORD = 0,          // end of the text before any word
    WORD_AT_SPACE = 1,    // followed by white space within its text line
    WORD_AT_LINE_END = 2  // followed by a line break or the end of the text
};

// Whether c separates words, as in the C locale.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the next word of file into word, keeping at most limit characters:
// the rest of a longer word is dropped rather than read as a word of its
// own, so a long word is always one word.
int read_word(std::FILE* file, char* word, int limit)
{
    int c = std::getc(file);
    while (c != EOF && is_space(c))
        c = std::getc(file);
    if (c == EOF) {
        word[0] = '\0';
        return NO_WORD;
    }
    int length = 0;
    while (c != EOF && !is_space(c)) {
        if (length < limit)
            word[length++] = static_cast<char>(c);
        c = std::getc(file);
    }
    word[length] = '\0';
    return c == '\n' || c == EOF ? WORD_AT_LINE_END : WORD_AT_SPACE;
}

// Reads one word from in as the name of the text file; false when there is
// none or it is longer than the builder takes (a name cut short could open
// another file).
bool read_name(std::FILE* in, char (&name)[BOOK_NAME_CHARS + 1])
{
    char word[BOOK_NAME_CHARS + 2];
    if (read_word(in, word, BOOK_NAME_CHARS + 1) == NO_WORD)
        return false;
    if (std::char_traits<char>::length(word) > static_cast<std::size_t>(BOOK_NAME_CHARS))
        return false;
    std::copy(word, word + BOOK_NAME_CHARS + 1, name);
    return true;
}

// Skips the rest of the current text line, however long.
void skip_line(std::FILE* file)
{
    int c = std::getc(file);
    while (c != EOF && c != '\n')
        c = std::getc(file);
}

// The index cell where the search for key starts.
std::uint32_t first_cell(std::uint64_t key)
{
    return static_cast<std::uint32_t>(key ^ key >> 32) & (BOOK_INDEX_SIZE - 1);
}

// Puts the entries of rec in use in order of weight, heaviest first; moves
// of equal weight keep the order in which they were first met.
void sort_entries(book_rec& rec)
{
    const int count = std::clamp(rec.count, 0, BOOK_ENTRIES);
    move_entry list[BOOK_ENTRIES];
    for (int i = 0; i < count; ++i)
        list[i] = {rec.entries[i].move, rec.entries[i].weight};
    if (count > 1)
        sort_moves(list, list + count - 1);
    for (int i = 0; i < count; ++i)
        rec.entries[i] = {list[i].move, list[i].score};
}

// Whether rec goes into the book: a move seen only once or twice says too
// little to be played, so some move must have been seen three times. Asks
// for the heaviest entry, so it holds before the entries are sorted too.
bool worth_keeping(const book_rec& rec)
{
    return std::any_of(rec.entries, rec.entries + BOOK_ENTRIES,
                       [](const book_entry& e) { return e.weight > 2; });
}

// The number of records of t that go into the book.
long records_worth_keeping(const book_table& t)
{
    return static_cast<long>(std::count_if(t.slots, t.slots + t.used, worth_keeping));
}

// Writes the records of t worth keeping to file; false on a write error.
bool write_records(const book_table& t, std::FILE* file, long& written)
{
    unsigned char bytes[BOOK_REC_BYTES];
    for (int i = 0; i < t.used; ++i) {
        if (!worth_keeping(t.slots[i]))
            continue;
        encode_book_rec(t.slots[i], bytes);
        if (std::fwrite(bytes, BOOK_REC_BYTES, 1, file) != 1)
            return false;
        ++written;
    }
    return true;
}

// The folder part of path ("." when it has none) and its file name.
void split_path(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string book_temp_name(const char* book_path, long pid)
{
    return std::string(book_path) + ".tmp." + std::to_string(pid);
}

int remove_stale_book_temps(const char* book_path)
{
    std::string folder, name;
    split_path(book_path, folder, name);
    const std::string prefix = name + ".tmp.";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = file.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits[0] == '0')
            continue;
        // A builder still running (or any process that has its number now)
        // keeps its file; kill with signal 0 only asks whether it lives.
        const long pid = std::stol(digits);
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (unlink((folder + "/" + file).c_str()) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

bool alloc_book_table(book_table& t)
{
    t.slots = static_cast<book_rec*>(std::calloc(BOOK_SLOTS, sizeof(book_rec)));
    t.index = static_cast<std::int32_t*>(std::calloc(BOOK_INDEX_SIZE, sizeof(std::int32_t)));
    t.used = 0;
    t.last_slot = 0;
    t.lines = -1;
    if (t.slots == nullptr || t.index == nullptr) {
        free_book_table(t);
        return false;
    }
    return true;
}

void free_book_table(book_table& t)
{
    std::free(t.slots);
    std::free(t.index);
    t.slots = nullptr;
    t.index = nullptr;
    t.used = 0;
}

int book_slot(book_table& t, std::uint64_t key)
{
    if (key == 0)
        return -1;  // would read as an empty slot
    // The index is never more than half full, so an empty cell ends every
    // search after a probe or two.
    for (std::uint32_t cell = first_cell(key);; cell = (cell + 1) & (BOOK_INDEX_SIZE - 1)) {
        const std::int32_t held = t.index[cell];
        if (held == 0) {
            if (t.used >= BOOK_SLOTS)
                return -1;
            const int slot = t.used++;
            t.index[cell] = slot + 1;
            t.slots[slot].key_low = static_cast<std::uint32_t>(key);
            t.slots[slot].key_high = static_cast<std::uint32_t>(key >> 32);
            return slot;
        }
        if (record_key(t.slots[held - 1]) == key)
            return held - 1;
    }
}

void count_book_move(book_rec& slot, move m)
{
    for (book_entry& e : slot.entries) {
        if (e.move == m || e.move == NULL_MOVE) {
            e.move = m;
            if (e.weight < INT32_MAX)
                ++e.weight;
            break;
        }
    }
    int count = 0;
    while (count < BOOK_ENTRIES && slot.entries[count].move != NULL_MOVE)
        ++count;
    slot.count = count;
}

void read_book_lines(book_table& t, const position& start, std::FILE* text, std::FILE* out)
{
    position working = start;
    int ply = 0;
    char word[BOOK_WORD_CHARS + 1];
    // Once the last slot has been used a new position would have nowhere to go.
    while (t.last_slot < BOOK_SLOTS - 1) {
        const int end = read_word(text, word, BOOK_WORD_CHARS);
        if (end == NO_WORD)
            break;
        if (word[0] == '[') {
            // A header: whatever else its line says is not moves.
            ++t.lines;
            ply = 0;
            working = start;
            if (end == WORD_AT_SPACE)
                skip_line(text);
            continue;
        }
        if (word[0] >= '1' && word[0] <= '9')
            continue;  // a move number or a result
        if (ply > BOOK_LINE_PLIES)
            continue;
        ++ply;
        if (ply > BOOK_LINE_PLIES)
            continue;
        const move m = parse_move(working, word);
        if (m == NULL_MOVE) {
            // The line has left the rules or the notation: the rest of it
            // would be played from a wrong position.
            ply = BOOK_LINE_PLIES + 1;
            continue;
        }
        const int slot = book_slot(t, book_key(working));
        if (slot >= 0) {
            t.last_slot = slot;
            if (slot > 0 && slot % 1000 == 0) {
                std::fprintf(out, "Adding %dth record....\n", slot);
                std::fflush(out);
            }
            count_book_move(t.slots[slot], m);
        }
        make_move(working, m);
    }
}

long write_book_file(book_table& t, const char* book_path, std::FILE* out)
{
    std::sort(t.slots, t.slots + t.used,
              [](const book_rec& a, const book_rec& b) { return record_key(a) < record_key(b); });
    // The index no longer matches the slots.
    std::fill(t.index, t.index + BOOK_INDEX_SIZE, 0);
    for (int i = 0; i < t.used; ++i)
        sort_entries(t.slots[i]);

    // The book is written beside its final place and renamed over it once
    // complete, so that a failed run leaves the old book as it was. The
    // temporary file is named after this process, so that builders running
    // at once never share one and a later run knows a dead one's leftovers.
    const std::string temp = book_temp_name(book_path, getpid());
    unlink(temp.c_str());  // only a dead process of the same number left it
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) {
            close(fd);
            unlink(temp.c_str());
        }
        std::fprintf(out, "Cannot create %s!\n", book_path);
        return -1;
    }

    std::fputs("Writing book file...\n", out);
    std::fflush(out);
    long written = 0;
    const bool wrote = write_records(t, file, written);
    const bool closed = std::fclose(file) == 0;
    if (!wrote || !closed || std::rename(temp.c_str(), book_path) != 0) {
        unlink(temp.c_str());
        std::fprintf(out, "Cannot write %s!\n", book_path);
        return -1;
    }
    return written;
}

int build_book(const position& start, std::FILE* in, std::FILE* out, const char* text_name,
               const char* book_path)
{
    // Whatever builders killed while writing left beside the book.
    remove_stale_book_temps(book_path);
    book_table t{};
    if (!alloc_book_table(t)) {
        std::fputs("Not enough memory to build the book!\n", out);
        return 1;
    }

    char name[BOOK_NAME_CHARS + 1] = "";
    bool name_read = true;
    if (text_name == nullptr) {
        std::fputs(" Enter name of book text file: ", out);
        std::fflush(out);
        name_read = read_name(in, name);
        text_name = name;
    }
    std::fputs(" Building book.... please wait.\n", out);
    std::fflush(out);

    data_file_problem problem = DATA_FILE_MISSING;
    std::FILE* text = name_read ? open_data_file(text_name, "r", &problem) : nullptr;
    if (text == nullptr) {
        if (problem == DATA_FILE_NOT_REGULAR)
            std::fprintf(out, "%s is not a regular file!\n", text_name);
        else
            std::fputs("File not found!\n", out);
        free_book_table(t);
        return 1;
    }
    read_book_lines(t, start, text, out);
    // A folder opens but cannot be read; a text that broke off would give
    // a book of whatever came before.
    const bool read_failed = std::ferror(text) != 0;
    std::fclose(text);
    if (read_failed) {
        std::fprintf(out, "Cannot read %s!\n", text_name);
        free_book_table(t);
        return 1;
    }

    // An empty, binary or wrong file must not replace a good book.
    if (t.used == 0) {
        std::fprintf(out, "No opening line in %s: %s is kept.\n", text_name, book_path);
        free_book_table(t);
        return 1;
    }
    // Moves before any header line give a count of 0, not -1.
    std::fprintf(out, "Sorting records... %ld opening lines processed\n", t.lines < 0 ? 0 : t.lines);
    // One game or a few lines have moves, but none seen often enough to
    // be kept: an empty book must not replace a good one either.
    if (records_worth_keeping(t) == 0) {
        std::fprintf(out, "No move of %s was played three times from one position: %s is kept.\n", text_name,
                     book_path);
        free_book_table(t);
        return 1;
    }
    const long written = write_book_file(t, book_path, out);
    std::fflush(out);
    free_book_table(t);
    return written < 0 ? 1 : 0;
}
