// SPDX-License-Identifier: GPL-3.0-or-later
// The fitting of the evaluation weights to game results: quiet positions
// taken from games and labelled with their results, the error of the
// evaluation against them through a logistic curve, a local search over
// the weights, and the parameter file that holds the result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "const.h"
#include "game/pgn.h"

// A quiet position, its game stage, and the result of its game for White:
// 1 a win, 0.5 a draw, 0 a loss.
struct labelled_position {
    position pos;
    std::int8_t stage;
    float result;
};

// The result of a game for White from its result text ("1-0", "0-1",
// "1/2-1/2"); -1 for anything else, such as "*".
double result_for_white(const std::string& text);

// Splits PGN text into the texts of its games: a game starts at its first
// tag line, and a tag line after move text starts the next game.
std::vector<std::string> split_games(const std::string& text);

// Which positions of a game are taken.
struct sampling {
    int skip_plies = 10;  // half-moves of the opening left out
    bool skip_in_check = true;
    bool skip_after_capture = false;
};

// Settles p with the quiescence search and follows its principal line to
// the position it stands on: the quiet position at the end. Uses the
// parameters in force; runs the search on the per-ply arrays and the pawn
// table. False when the line ends in mate or has no end within the plies
// the arrays hold.
bool quiet_position(const position& p, position& quiet);

// Appends the quiet positions of a game's positions that sampling takes,
// labelled with result (for White).
void collect_positions(const pgn_game& game, double result, const sampling& rules,
                       std::vector<labelled_position>& out);

// Orders positions so that those that share the evaluation's tables (the
// game stage and both kings' squares) follow each other.
void group_positions(std::vector<labelled_position>& positions);

// The static evaluation of each position for White, with the parameters in
// force: the evaluation's tables are prepared from each position itself,
// and the pawn table is emptied first, since it holds sums made with the
// weights it was filled with.
void evaluate_positions(const std::vector<labelled_position>& positions, std::vector<int>& scores);

// 1 / (1 + e^(-k x)).
double logistic(double k, double x);

// Mean over the positions of (result - logistic(k, score))^2.
double mean_error(const std::vector<labelled_position>& positions, const std::vector<int>& scores, double k);

// The k > 0 that makes mean_error least for these scores.
double fit_scale(const std::vector<labelled_position>& positions, const std::vector<int>& scores);

// One weight the search may move: its index in the parameter table and its
// first step.
struct tuned_weight {
    int index;
    int step;
};

// The parameter table's index of the key, or -1.
int parameter_index(const std::string& name);

// The evaluation weights fitted by default: every weight of the static
// evaluation and its tables but PAWN_VALUE, the unit of the scores, and
// KING_VALUE, which both sides always hold. First steps of an eighth of the
// weight's built-in value, at least 1; the activity terms, off at their
// built-in 0, with first steps of their own.
std::vector<tuned_weight> evaluation_weights();

// What one pass of the search reports: its number, the error on the
// training and the held-out positions after it, and how many weights moved.
struct pass_report {
    int pass;
    double training_error;
    double held_out_error;
    int changes;
};

// Local search from the parameters in force: each pass tries every weight
// one step up, then one step down, keeps a change that lowers the training
// error, and leaves the weight at its old value otherwise; a value never
// leaves its key's range. A pass without a change halves the steps;
// the search ends after a pass without a change at steps of 1, or after
// max_passes. Leaves the best parameters found in force and returns the
// training error with them. report (when set) is called after each pass.
// With a prior above 0 the search lowers the training error plus
// prior * prior_distance() instead, which holds back weights that few
// positions speak for.
double local_search(const std::vector<labelled_position>& training,
                    const std::vector<labelled_position>& held_out, double k,
                    std::vector<tuned_weight> weights, int max_passes,
                    const std::function<void(const pass_report&)>& report, double prior = 0.0);

// How far the weights stand from their built-in values: the sum over the
// weights of ((value - built-in) / max(|built-in|, PRIOR_SCALE_FLOOR))^2.
constexpr int PRIOR_SCALE_FLOOR = 20;
double prior_distance(const std::vector<tuned_weight>& weights);

// The parameter file of the values in force: the comment lines of header
// (each given its "# "), then every key with its value, built-in value and
// range, in the reader's format. write_file_whole (game/whole_file.h)
// puts it in place.
std::string parameter_file_text(const std::vector<std::string>& header);
