// SPDX-License-Identifier: GPL-3.0-or-later
// Games in Portable Game Notation.
#include "game/pgn.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>

#include "board/board.h"
#include "board/history.h"
#include "notation/notation.h"

namespace {

// Turns a list of moves into PGN text and reads such text back into a game, always from the
// standard start position. Writing and reading both replay the moves on a board, because a move's
// notation depends on the position it is played from. The writer asks the ending code how the
// final position stands and lays tags and moves out in lines of limited length. The reader walks
// the text once with a scanner, matches each move token against the legal moves, and uses the same
// ending code to decide whether a stated result needs keeping.
constexpr std::size_t LINE_LIMIT = 79;

// The Seven Tag Roster in its order, the result aside.
struct roster_tag {
    const char* name;
    // A pointer to member lets one table serve both directions: pgn_text reads the field through
    // it and read_pgn writes it.
    std::string pgn_game::*field;
};
// The order here is the order in which pgn_text writes the tags. The result is left out because it
// is worked out from the moves.
constexpr roster_tag ROSTER[] = {
    {"Event", &pgn_game::event}, {"Site", &pgn_game::site},   {"Date", &pgn_game::date},
    {"Round", &pgn_game::round}, {"White", &pgn_game::white}, {"Black", &pgn_game::black},
};

position start_position()
{
    position p{};
    setup_fen(p, STANDARD_START_FEN, nullptr);
    return p;
}

// A tag value with its backslashes and quotes escaped.
std::string quoted(const std::string& value)
{
    // Each backslash or quote gets a backslash before it, so the value a"b is written as "a\"b";
    // read_tag undoes this.
    std::string s = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"')
            s += '\\';
        s += c;
    }
    return s + '"';
}

// Appends a token to the movetext, starting a new line when it would pass
// the line limit.
void add_token(std::string& text, std::size_t& line_length, const std::string& token)
{
    // The 1 is the space that would join the token to the line: at length 75 a token of 3 ends at
    // 79 and fits, one of 4 starts a new line. A token is never split, so one longer than the
    // limit stands on a line of its own.
    if (line_length > 0 && line_length + 1 + token.size() > LINE_LIMIT) {
        text += '\n';
        line_length = 0;
    }
    if (line_length > 0) {
        text += ' ';
        ++line_length;
    }
    text += token;
    line_length += token.size();
}

// ---- Reading ----------------------------------------------------------------------

// The reader's place in the text.
struct scanner {
    // A reference, not a copy: the text must outlive the scanner.
    const std::string& text;
    std::size_t at = 0;

    bool done() const { return at >= text.size(); }
    // The end of the text reads as a null character, which no character test here accepts, so
    // loops on peek() stop there by themselves.
    char peek() const { return done() ? '\0' : text[at]; }
};

// The signs are included so that castling, a promotion, a check mark or a result such as 1/2-1/2
// comes out as one token.
bool is_symbol_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '+' || c == '#' || c == '=' || c == ':' || c == '-' || c == '/';
}

bool is_result(const std::string& token)
{
    return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

// A move token as the SAN writer would give it, without its marks: the
// check, mate and annotation marks dropped, zeros in castling read as the
// letter O, and a promotion's "=" left out (so that e8Q and e8=Q both match).
std::string plain_move(std::string token)
{
    // Marks are dropped from the end only, however many there are: "Nf3+!?" becomes "Nf3".
    while (!token.empty() &&
           (token.back() == '+' || token.back() == '#' || token.back() == '!' || token.back() == '?'))
        token.pop_back();
    if (token == "0-0")
        token = "O-O";
    else if (token == "0-0-0")
        token = "O-O-O";
    std::string plain;
    for (char c : token)
        if (c != '=')
            plain += c;
    return plain;
}

// A move whose text names more of its origin than it needs, as some
// programs write ("Re1e4", "Ng1f3", "e7e8Q"): the piece, the destination,
// any promotion and each origin file or rank given must agree. Returns the
// one legal move that fits, or NULL_MOVE when none or several do.
move fuller_move(const position& p, const std::vector<move>& legal, std::string wanted)
{
    int piece = PAWN;
    const std::string pieces = "NBRQK";
    if (!wanted.empty() && pieces.find(wanted[0]) != std::string::npos) {
        // Relies on the piece constants following one another in the order of the letters: N, B,
        // R, Q, K.
        piece = KNIGHT + static_cast<int>(pieces.find(wanted[0]));
        wanted.erase(0, 1);
    }
    int promote = 0;
    // Index 4 is the king, to which no pawn promotes; a letter that is not found gives npos, which
    // also fails the test.
    if (piece == PAWN && !wanted.empty() && pieces.find(wanted.back()) < 4) {
        promote = KNIGHT + static_cast<int>(pieces.find(wanted.back()));
        wanted.pop_back();
    }
    if (wanted.size() < 2)
        return NULL_MOVE;
    const char to_file = wanted[wanted.size() - 2];
    const char to_rank = wanted.back();
    if (to_file < 'a' || to_file > 'h' || to_rank < '1' || to_rank > '8')
        return NULL_MOVE;
    int from_file = -1;
    int from_rank = -1;
    // What stands before the last two characters is the origin. For "Re1e4" the piece is already
    // gone, so 'e' gives file 4 and '1' gives rank 0. A capture sign or hyphen is passed over; a
    // second file or rank, or anything else, rejects the token.
    for (std::size_t i = 0; i + 2 < wanted.size(); ++i) {
        const char c = wanted[i];
        if (c >= 'a' && c <= 'h' && from_file < 0)
            from_file = c - 'a';
        else if (c >= '1' && c <= '8' && from_rank < 0)
            from_rank = c - '1';
        else if (c != 'x' && c != '-')
            return NULL_MOVE;
    }
    // Squares count from a1 = 0 along the ranks, so e4 is 3 * 8 + 4 = 28.
    const int to = (to_rank - '1') * 8 + (to_file - 'a');
    move found = NULL_MOVE;
    for (move m : legal) {
        const int from = move_from(m);
        // Castling is matched only by its own notation, never by the king's squares. A promoting
        // move must name its piece, since a missing letter leaves promote at 0.
        if (move_has(m, CASTLE) || move_to(m) != to || p.board[from].type != piece ||
            (move_has(m, PROMOTION) ? move_promote(m) : 0) != promote ||
            (from_file >= 0 && file_of(from) != from_file) || (from_rank >= 0 && rank_of(from) != from_rank))
            continue;
        // A second fit makes the text ambiguous, and guessing would put the wrong game on the
        // board.
        if (found != NULL_MOVE)
            return NULL_MOVE;
        found = m;
    }
    return found;
}

// Reads a tag pair "[Name "value"]" at s.at (which is at the '[').
bool read_tag(scanner& s, std::string& name, std::string& value)
{
    ++s.at;
    while (s.peek() == ' ' || s.peek() == '\t')
        ++s.at;
    name.clear();
    while (is_symbol_char(s.peek()))
        name += s.text[s.at++];
    while (s.peek() == ' ' || s.peek() == '\t')
        ++s.at;
    if (name.empty() || s.peek() != '"')
        return false;
    ++s.at;
    value.clear();
    for (;;) {
        // A value must close on its own line, so a missing quote cannot swallow the rest of the
        // text.
        if (s.done() || s.peek() == '\n')
            return false;
        char c = s.text[s.at++];
        if (c == '"')
            break;
        if (c == '\\') {
            // A value ends on its line: no escape carries it to the next.
            if (s.done() || s.peek() == '\n')
                return false;
            c = s.text[s.at++];
        }
        value += c;
    }
    while (s.peek() == ' ' || s.peek() == '\t')
        ++s.at;
    if (s.peek() != ']')
        return false;
    ++s.at;
    return true;
}

// Skips to the end of the line.
void skip_line(scanner& s)
{
    while (!s.done() && s.peek() != '\n')
        ++s.at;
}

}  // namespace

// Replays the game and judges only its final position. Mate and stalemate come before the
// fifty-move count, and that before repetition, so a mate that also completes the count is still a
// win. Moves are played as given, so they must be legal in order.
pgn_ending game_ending(const std::vector<move>& moves)
{
    position p = start_position();
    const std::uint64_t start_key = repetition_key(p);
    std::vector<std::uint64_t> keys(moves.size());
    for (std::size_t n = 1; n <= moves.size(); ++n) {
        make_move(p, moves[n - 1]);
        file_position(keys.data(), static_cast<int>(n), p);
    }
    // The start position counts, as the laws of chess count.
    const int played = static_cast<int>(moves.size());
    // With no moves there is no last key to look up, hence the test on played first.
    const bool repeated = played > 0 && stands_third_time(keys.data(), played, keys[played - 1], &start_key);
    switch (mate_status(p)) {
    case 1:
        // The side to move is the one that is mated, so Black to move means White has won.
        return p.side_to_move == BLACK ? pgn_ending{"1-0", "White Mates"} : pgn_ending{"0-1", "Black Mates"};
    case 2: return {"1/2-1/2", "Stalemate"};
    default: break;
    }
    // The count is in half-moves: 100 are fifty by each side.
    if (p.fifty_count >= 100)
        return {"1/2-1/2", "50 moves"};
    if (repeated)
        return {"1/2-1/2", "Draw by Rep"};
    return {"*", "adjourned"};
}

std::string pgn_text(const pgn_game& game)
{
    pgn_ending ending = game_ending(game.moves);
    // A stored result is used only when the board gives none; a mate on the board overrides it.
    if (std::string(ending.result) == "*" && !game.decided_result.empty())
        ending = {game.decided_result.c_str(), game.decided_comment.c_str()};
    std::string text;
    for (const auto& [name, field] : ROSTER)
        text += std::string("[") + name + " " + quoted(game.*field) + "]\n";
    text += std::string("[Result \"") + ending.result + "\"]\n\n";

    std::string movetext;
    std::size_t line_length = 0;
    position p = start_position();
    for (std::size_t i = 0; i < game.moves.size(); ++i) {
        // Only White's moves carry a number: index 0 gives "1.", index 2 gives "2.".
        if (p.side_to_move == WHITE)
            add_token(movetext, line_length, std::to_string(i / 2 + 1) + ".");
        // The notation needs the position before the move, so the move is made only afterwards.
        add_token(movetext, line_length, san_text(p, game.moves[i]));
        make_move(p, game.moves[i]);
    }
    if (ending.comment[0])
        add_token(movetext, line_length, std::string("{") + ending.comment + "}");
    add_token(movetext, line_length, ending.result);
    return text + movetext + "\n";
}

// Reads the first game in the text. Everything is gathered in a local game and assigned at the
// very end, so on failure the caller's game is unchanged and error, if given, holds the reason.
bool read_pgn(const std::string& text, pgn_game& game, std::string* error, std::size_t max_moves)
{
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    scanner s{text};
    pgn_game read;
    std::map<std::string, std::string> tags;
    position p = start_position();
    bool in_moves = false, ended = false;
    int variation_depth = 0;
    // The text of the comment just before the result, if any.
    std::string last_comment;
    bool comment_last = false;

    // Each branch either moves the scanner forward or leaves the loop, which is what makes it end;
    // a new branch must do the same.
    while (!s.done() && !ended) {
        const char c = s.peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++s.at;
        } else if (c == '%' && (s.at == 0 || text[s.at - 1] == '\n')) {
            skip_line(s);
        } else if (c == ';') {
            skip_line(s);
        } else if (c == '{') {
            // Comments do not nest: the first closing brace ends one, whatever it holds.
            const std::size_t close = text.find('}', s.at);
            if (close == std::string::npos)
                return fail("a comment without its end");
            if (variation_depth == 0) {
                last_comment = text.substr(s.at + 1, close - s.at - 1);
                comment_last = true;
            }
            s.at = close + 1;
        } else if (c == '(') {
            // Only the depth is tracked. Moves and results inside a variation are read past and
            // never touch the board.
            ++variation_depth;
            ++s.at;
        } else if (c == ')') {
            if (variation_depth == 0)
                return fail("a ')' without its '('");
            --variation_depth;
            ++s.at;
        } else if (c == '[' && variation_depth == 0) {
            if (in_moves)
                break;  // the next game's tags
            std::string name, value;
            if (!read_tag(s, name, value))
                return fail("a damaged tag");
            // When a tag is repeated, the last value counts.
            tags[name] = value;
        } else if (c == '$' || c == '.' || c == '!' || c == '?') {
            ++s.at;
            while (s.peek() >= '0' && s.peek() <= '9')
                ++s.at;
        } else if (c == '*') {
            ++s.at;
            if (variation_depth == 0) {
                in_moves = ended = true;
                read.result = "*";
            }
        } else if (is_symbol_char(c)) {
            std::string token;
            while (is_symbol_char(s.peek()) || s.peek() == '!' || s.peek() == '?')
                token += text[s.at++];
            // The token has been consumed by now, so skipping it here cannot stall the loop.
            if (variation_depth > 0)
                continue;
            in_moves = true;
            if (is_result(token)) {
                read.result = token;
                ended = true;
                // Only a comment with no move or move number after it explains the result, as in
                // "34. Kg2 {Black resigns} 1-0".
                if (comment_last)
                    read.decided_comment = last_comment;
                continue;
            }
            comment_last = false;
            if (token.find_first_not_of("0123456789") == std::string::npos)
                continue;  // a move number; its dots are skipped on their own
            const std::string wanted = plain_move(token);
            move found = NULL_MOVE;
            int matches = 0;
            const std::vector<move> legal = legal_moves(p);
            for (move m : legal) {
                // Only moves to a square the token names are written out.
                const char to[3] = {static_cast<char>('a' + file_of(move_to(m))),
                                    static_cast<char>('1' + rank_of(move_to(m))), '\0'};
                // A cheap filter that spares writing out every legal move. Castling is let through
                // because its notation names no square.
                if (!move_has(m, CASTLE) && wanted.find(to) == std::string::npos)
                    continue;
                // Both sides go through plain_move, so differences in marks or in the promotion
                // sign do not matter.
                if (plain_move(san_text(p, m)) == wanted) {
                    found = m;
                    ++matches;
                }
            }
            // Used in the error text. With three moves read it is Black's turn, and 3 / 2 + 1
            // gives "2... ".
            const std::string number =
                std::to_string(read.moves.size() / 2 + 1) + (p.side_to_move == WHITE ? ". " : "... ");
            // The looser reading is tried only when the exact one finds nothing; several exact
            // matches are refused below.
            if (matches == 0) {
                found = fuller_move(p, legal, wanted);
                matches = found != NULL_MOVE ? 1 : 0;
            }
            if (matches != 1)
                return fail("illegal move " + number + token.substr(0, 10));
            // Tested before the move is added, so a game of exactly max_moves is accepted.
            if (read.moves.size() >= max_moves)
                return fail("the game is too long");
            read.moves.push_back(found);
            make_move(p, found);
        } else {
            return fail(std::string("an unexpected character '") + (c >= ' ' && c < 127 ? c : '?') + "'");
        }
    }
    // A result ends the loop only outside variations, so an open one here means the text ran out.
    if (variation_depth > 0)
        return fail("a variation without its end");
    if (!in_moves && tags.empty())
        return fail("no game");
    const auto fen = tags.find("FEN");
    // The start position is compared as a prefix, so a FEN tag may carry more text after it. A
    // SetUp tag other than "0" without a FEN names no position to start from and is refused too.
    if ((fen != tags.end() && fen->second.rfind(STANDARD_START_FEN, 0) != 0) ||
        (tags.count("SetUp") && tags["SetUp"] != "0" && fen == tags.end()))
        return fail("a game from another start position");

    for (const auto& [name, field] : ROSTER)
        if (const auto it = tags.find(name); it != tags.end())
            read.*field = it->second;
    // The Result tag counts only when the moves did not end in a result of their own.
    if (!ended)
        if (const auto it = tags.find("Result"); it != tags.end())
            read.result = it->second;
    // A result the moves do not give (a resignation, a loss on time) is kept
    // with its comment, in printable characters and without blanks round it.
    if (is_result(read.result) && read.result != "*" && std::string(game_ending(read.moves).result) == "*") {
        read.decided_result = read.result;
        std::string comment;
        for (const char c : read.decided_comment)
            comment += c >= ' ' && c <= '~' ? c : ' ';
        // A comment of blanks alone becomes empty; otherwise the text from the first to the last
        // non-blank is kept.
        const std::size_t first = comment.find_first_not_of(' ');
        read.decided_comment = first == std::string::npos
                                   ? ""
                                   : comment.substr(first, comment.find_last_not_of(' ') - first + 1);
    } else {
        read.decided_comment.clear();
    }
    game = read;
    return true;
}

std::string pgn_date_today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[16];
    // The date takes ten characters and fits the buffer. If the local time cannot be had, question
    // marks stand for the unknown date, as PGN writes it.
    if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y.%m.%d", &local) == 0)
        return "????.??.??";
    return text;
}

std::string user_name()
{
    for (const char* variable : {"USER", "LOGNAME"}) {
        const char* value = std::getenv(variable);
        if (!value)
            continue;
        std::string name;
        // Only printable ASCII is kept, at most 40 characters, so the name can go into a tag
        // without breaking its line.
        for (const char* c = value; *c && name.size() < 40; ++c)
            if (*c >= ' ' && *c < 127)
                name += *c;
        // A variable with nothing printable in it counts as unset, and the next one is tried.
        if (!name.empty())
            return name;
    }
    return "Player";
}
