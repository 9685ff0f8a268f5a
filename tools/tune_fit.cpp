// SPDX-License-Identifier: GPL-3.0-or-later
// Quiet positions from games, the error of the evaluation against their
// results, the local search over the weights and the parameter file.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"
#include "tune.h"

namespace {

// Wider than any score the quiescence search returns.
constexpr int WHOLE_WINDOW = MATE + 1000;

// Plies the principal line of a settled position may run; the searches
// below each of its moves need the rest of the per-ply arrays.
constexpr int QUIET_LINE_PLIES = 16;

// The evaluation's tables depend on the game stage and both kings' squares.
int table_group(const labelled_position& l)
{
    // A square takes six bits (0 to 63), so groups do not mix: stage 2 with kings on 4 and 60
    // gives 8192 + 256 + 60 = 8508.
    return l.stage << 12 | l.pos.king_sq[WHITE] << 6 | l.pos.king_sq[BLACK];
}

}  // namespace

// Any other text, such as "*", gives -1.0, which cannot be taken for a loss at 0.0.
double result_for_white(const std::string& text)
{
    if (text == "1-0")
        return 1.0;
    if (text == "0-1")
        return 0.0;
    if (text == "1/2-1/2")
        return 0.5;
    return -1.0;
}

// Cuts where a tag line follows move text. Lines keep their newlines, and text without tags comes
// out as one game.
std::vector<std::string> split_games(const std::string& text)
{
    std::vector<std::string> games;
    std::string current;
    bool in_moves = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        const std::size_t first = line.find_first_not_of(" \t\r\n");
        // A blank line leaves in_moves alone, so the gap between a game's tags and its moves does
        // not cut it in two.
        if (first == std::string::npos) {
            current += line;
            continue;
        }
        const bool tag = line[first] == '[';
        if (tag && in_moves) {
            games.push_back(current);
            current.clear();
            in_moves = false;
        }
        if (!tag)
            in_moves = true;
        current += line;
    }
    if (current.find_first_not_of(" \t\r\n") != std::string::npos)
        games.push_back(current);
    return games;
}

// Follows the best line of captures, or of evasions when in check, until no move beats standing
// still, and hands back the position reached. It returns false on mate or after 16 moves without
// rest, and quiet is then left unwritten.
bool quiet_position(const position& start, position& quiet)
{
    prepare_evaluation(start);
    position p = start;
    move_list list;
    for (int ply = 0; ply < QUIET_LINE_PLIES; ++ply) {
        // The side to move stands on its evaluation, unless in check, or
        // takes the move whose reply line the quiescence search scores best.
        int best = p.in_check ? -WHOLE_WINDOW : evaluate(p);
        position best_next{};
        bool moved = false;
        if (p.in_check)
            gen_moves(p, list);
        else
            gen_captures(p, list);
        for (int i = 0; i < list.count; ++i) {
            position next = p;
            if (!make_move(next, list.entries[i].move))
                continue;
            // quiesce is given only a ply, so the position goes into that ply's slot first. Its
            // score is for the side to move there, the opponent, hence the minus sign.
            searcher->ply_position[1] = next;
            const int v = -quiesce(1, -WHOLE_WINDOW, WHOLE_WINDOW);
            if (v > best) {
                best = v;
                best_next = next;
                moved = true;
            }
        }
        // In check, best began below any score, so one legal evasion would have set moved; none
        // means mate. Otherwise no capture beat the evaluation and p is quiet.
        if (!moved) {
            if (p.in_check)
                return false;  // mated
            quiet = p;
            return true;
        }
        p = best_next;
    }
    return false;
}

// The position stored is the one quiet_position settles on, so it may lie some moves off the game,
// but it carries the game's result. An illegal move ends the replay; what was gathered before it
// stays in out.
void collect_positions(const pgn_game& game, double result, const sampling& rules,
                       std::vector<labelled_position>& out)
{
    position p{};
    setup_fen(p, STANDARD_START_FEN, nullptr);
    for (std::size_t ply = 0; ply < game.moves.size(); ++ply) {
        const position before = p;
        if (!make_move(p, game.moves[ply]))
            return;
        // A capture, en passant too, lowers the piece count by one; castling and promotion leave
        // it unchanged.
        const bool captured = std::popcount(before.occupied[0] | before.occupied[1]) >
                              std::popcount(p.occupied[0] | p.occupied[1]);
        // p already holds the move at ply: with skip_plies at 8, the first position considered is
        // the one after the ninth half-move.
        if (static_cast<int>(ply) < rules.skip_plies)
            continue;
        if ((rules.skip_in_check && p.in_check) || (rules.skip_after_capture && captured))
            continue;
        labelled_position l{};
        if (!quiet_position(p, l.pos))
            continue;
        // The quiet line may have changed the material or moved a king, so the evaluation is
        // prepared again for l.pos before stage is read.
        prepare_evaluation(l.pos);
        l.stage = static_cast<std::int8_t>(stage);
        l.result = static_cast<float>(result);
        out.push_back(l);
    }
}

// Brings positions that share tables together, so that evaluate_positions prepares once a group.
// An unsorted list still works, at the cost of more preparing.
void group_positions(std::vector<labelled_position>& positions)
{
    std::stable_sort(positions.begin(), positions.end(),
                     [](const labelled_position& a, const labelled_position& b) {
                         return table_group(a) < table_group(b);
                     });
}

void evaluate_positions(const std::vector<labelled_position>& positions, std::vector<int>& scores)
{
    // local_search changes weights between calls, and entries worked out with the old ones must
    // not carry over.
    std::fill(pawn_table, pawn_table + pawn_size, pawn_rec{});
    scores.resize(positions.size());
    // -1 matches no group, so each call prepares the tables afresh at its first position, with the
    // weights as they are now.
    int group = -1;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const position& p = positions[i].pos;
        if (table_group(positions[i]) != group) {
            group = table_group(positions[i]);
            prepare_evaluation(p);
        }
        const int s = evaluate(p);
        // evaluate scores for the side to move, but the results are White's: 30 with Black to move
        // is stored as -30.
        scores[i] = p.side_to_move == WHITE ? s : -s;
    }
}

// A score of 0 gives 0.5, and a larger k a steeper curve: k = 0.004 and a score of 100 give about
// 0.60.
double logistic(double k, double x) { return 1.0 / (1.0 + std::exp(-k * x)); }

// Averages the squared gaps between result and prediction: a won game predicted at 0.6 adds 0.16.
// scores must match positions index by index; an empty set gives 0 instead of a division by zero.
double mean_error(const std::vector<labelled_position>& positions, const std::vector<int>& scores, double k)
{
    if (positions.empty())
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double d = positions[i].result - logistic(k, scores[i]);
        sum += d * d;
    }
    return sum / static_cast<double>(positions.size());
}

double fit_scale(const std::vector<labelled_position>& positions, const std::vector<int>& scores)
{
    // Golden-section search on the logarithm of k: from a curve that takes
    // 100 pawns to move a little to one that turns within a hundredth.
    double low = std::log(1e-5), high = std::log(1.0);
    // With this ratio, about 0.618, the inner point that survives a step lies where the next step
    // needs one, so a step costs one mean_error and not two.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = high - ratio * (high - low), b = low + ratio * (high - low);
    double ea = mean_error(positions, scores, std::exp(a)), eb = mean_error(positions, scores, std::exp(b));
    for (int i = 0; i < 100; ++i) {
        if (ea < eb) {
            high = b;
            b = a;
            eb = ea;
            a = high - ratio * (high - low);
            ea = mean_error(positions, scores, std::exp(a));
        } else {
            low = a;
            a = b;
            ea = eb;
            b = low + ratio * (high - low);
            eb = mean_error(positions, scores, std::exp(b));
        }
    }
    return std::exp((low + high) / 2.0);
}

int parameter_index(const std::string& name)
{
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        if (name == parameters[i].name)
            return i;
    return -1;
}

std::vector<tuned_weight> evaluation_weights()
{
    static const char* const names[] = {
        "BAD_BISHOP",
        "DOUBLED_PAWN",
        "WEAK_PAWN",
        "BACKWARD_PAWN",
        "PAWN_ISLAND",
        "PASSED_PAWN",
        "BISHOP_PAIR",
        "CONNECTED_ROOKS",
        "CONNECTED_PASSED_PAWNS",
        "OPEN_FILE_BONUS",
        "HALF_OPEN_FILE_BONUS",
        "CASTLING_BONUS",
        "ROOK_ON_OPEN_FILE_NEAR_KING",
        "KNIGHT_VALUE",
        "BISHOP_VALUE",
        "ROOK_VALUE",
        "QUEEN_VALUE",
        "KING_PROXIMITY_1",
        "KING_PROXIMITY_2",
    };
    // The activity terms are off at their built-in 0; their first steps are
    // about an eighth of the sizes they take when on.
    static const struct {
        const char* name;
        int step;
    } activity[] = {
        {"MOBILITY_KNIGHT", 1}, {"MOBILITY_BISHOP", 1},      {"MOBILITY_ROOK", 1},    {"MOBILITY_QUEEN", 1},
        {"KING_ATTACK", 1},     {"PASSER_KING_DISTANCE", 1}, {"PASSER_FREE_PATH", 1}, {"ROOK_ON_SEVENTH", 4},
    };
    std::vector<tuned_weight> weights;
    for (const char* name : names) {
        const int i = parameter_index(name);
        // An eighth of the default's size, but at least 1: a default of -20 starts with steps of
        // 2, one of 5 with steps of 1.
        weights.push_back({i, std::max(1, std::abs(parameters[i].default_value) / 8)});
    }
    for (const auto& a : activity)
        weights.push_back({parameter_index(a.name), a.step});
    return weights;
}

// Sums squared relative moves away from the built-in values: a default of 400 now at 440 adds
// 0.01, if the floor is below 400. The floor keeps small defaults from weighing too much and gives
// a default of 0 a divisor.
double prior_distance(const std::vector<tuned_weight>& weights)
{
    double sum = 0.0;
    for (const tuned_weight& w : weights) {
        const parameter& p = parameters[w.index];
        const double d =
            (*p.value - p.default_value) / double(std::max(std::abs(p.default_value), PRIOR_SCALE_FLOOR));
        sum += d * d;
    }
    return sum;
}

// Tries each weight a step up, then down, and keeps the first change that lowers error plus prior
// penalty. The values in parameters are changed in place and stay at the best found; the steps are
// a copy, so the caller's list is untouched. The error returned leaves out the penalty.
double local_search(const std::vector<labelled_position>& training,
                    const std::vector<labelled_position>& held_out, double k,
                    std::vector<tuned_weight> weights, int max_passes,
                    const std::function<void(const pass_report&)>& report, double prior)
{
    std::vector<int> scores;
    evaluate_positions(training, scores);
    double best_error = mean_error(training, scores, k);
    double best = best_error + prior * prior_distance(weights);
    for (int pass = 1; pass <= max_passes; ++pass) {
        int changes = 0;
        for (tuned_weight& w : weights) {
            const parameter& p = parameters[w.index];
            const int old = *p.value;
            for (int direction : {1, -1}) {
                const long long wanted = static_cast<long long>(old) + direction * w.step;
                // Near a bound the step is cut short: 95 + 10 with a maximum of 100 becomes 100.
                // At the bound nothing changes, and the costly evaluation is skipped.
                const int value = static_cast<int>(std::clamp<long long>(wanted, p.min_value, p.max_value));
                if (value == old)
                    continue;
                *p.value = value;
                evaluate_positions(training, scores);
                const double error = mean_error(training, scores, k);
                const double objective = error + prior * prior_distance(weights);
                if (objective < best) {
                    best = objective;
                    best_error = error;
                    ++changes;
                    // Skips the restore below, so the new value stays.
                    break;
                }
                *p.value = old;
            }
        }
        // The held-out error is only reported and does not steer the search, so it can show when
        // the weights fit the training set alone.
        if (report) {
            std::vector<int> held_scores;
            evaluate_positions(held_out, held_scores);
            report({pass, best_error, mean_error(held_out, held_scores, k), changes});
        }
        if (changes == 0) {
            bool smallest = true;
            for (tuned_weight& w : weights) {
                // Read before the halving, so this exit needs a whole pass without a change at
                // steps of 1; a step of 5 goes to 2 and then 1 first.
                smallest = smallest && w.step <= 1;
                w.step = std::max(1, w.step / 2);
            }
            if (smallest)
                break;
        }
    }
    return best_error;
}

std::string parameter_file_text(const std::vector<std::string>& header)
{
    std::string text;
    for (const std::string& line : header)
        text += line.empty() ? "#\n" : "# " + line + "\n";
    for (const parameter& p : parameters) {
        char line[200];
        std::snprintf(line, sizeof line, "%-28s %-8d # built-in %d [%d to %d]\n", p.name, *p.value,
                      p.default_value, p.min_value, p.max_value);
        text += line;
    }
    return text;
}
