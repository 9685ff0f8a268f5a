// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tune: fits the evaluation weights of "search.par" to the results
// of games, and writes them as a parameter file.
//
//   quorvel-tune --pgn FILE [--pgn FILE]... [--out FILE] [--start FILE]
//                [--skip-plies N] [--held-out N] [--passes N] [--skip-captures]
//   quorvel-tune --write-defaults FILE
//
// From every game with a result it takes the positions after the opening
// plies (not those in check, nor, when asked, those right after a
// capture), settles each with the quiescence search and keeps the quiet
// position at the end of its principal line, labelled with the game's
// result. Every N-th game (10 by default) is held out of the fit to show
// how the weights do on positions they were not fitted to. The scale of
// the logistic curve is fitted first, on the starting weights, and kept;
// then a local search moves the weights while the training error falls.
// The written file holds every key: the fitted weights and the others as
// they were at the start.
#include <cstdio>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "game/pgn.h"
#include "game/whole_file.h"
#include "search/search.h"
#include "tool_util.h"
#include "tune.h"

namespace {

// The largest PGN file read.
constexpr std::size_t PGN_FILE_LIMIT = std::size_t{1} << 30;

// Moves a game may have.
constexpr std::size_t GAME_MOVE_LIMIT = 2000;

struct tune_options {
    std::vector<std::string> pgn_files;
    std::string out_file = "search-tuned.par";
    std::string start_file;
    std::string defaults_file;
    sampling rules;
    int held_out_every = 10;
    int passes = 200;
    double prior = 0.0;
};

// The command line's form.
constexpr const char* USAGE =
    "usage: quorvel-tune --pgn FILE [--pgn FILE]... [--out FILE] [--start FILE]\n"
    "                    [--skip-plies N] [--held-out N] [--passes N] [--prior X] [--skip-captures]\n"
    "       quorvel-tune --write-defaults FILE\n";

// Reads the command line into o.
options_result read_options(int argc, char** argv, tune_options& o)
{
    option_reader r = start_options(argc, argv);
    while (next_option(r)) {
        if (number(r, "--skip-plies", 0, 1000, o.rules.skip_plies) ||
            number(r, "--held-out", 2, 1000000, o.held_out_every) ||
            decimal(r, "--prior", 0.0, 1.0, o.prior) || number(r, "--passes", 0, 100000, o.passes))
            continue;
        if (flag(r, "--skip-captures"))
            o.rules.skip_after_capture = true;
        else if (value(r, "--pgn"))
            o.pgn_files.push_back(r.value);
        else if (value(r, "--out"))
            o.out_file = r.value;
        else if (value(r, "--start"))
            o.start_file = r.value;
        else if (value(r, "--write-defaults"))
            o.defaults_file = r.value;
        else
            unknown_option(r);
    }
    const options_result result = options_end(r);
    if (result == OPTIONS_READ && o.defaults_file.empty() && o.pgn_files.empty()) {
        std::fprintf(stderr, "no games: give at least one --pgn FILE\n");
        return OPTIONS_BAD;
    }
    return result;
}

bool write_parameters(const std::string& path, const std::vector<std::string>& header)
{
    if (!write_file_whole(path, parameter_file_text(header))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

// The games' positions, every held_out_every-th game into held_out.
struct position_sets {
    std::vector<labelled_position> training;
    std::vector<labelled_position> held_out;
    long games = 0;
    long unreadable = 0;
    long unfinished = 0;
};

bool read_games(const tune_options& o, position_sets& sets)
{
    for (const std::string& file : o.pgn_files) {
        std::string text, error;
        if (!read_small_file(file, PGN_FILE_LIMIT, text, &error)) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
            return false;
        }
        long used = 0;
        for (const std::string& game_text : split_games(text)) {
            pgn_game game;
            if (!read_pgn(game_text, game, &error, GAME_MOVE_LIMIT)) {
                ++sets.unreadable;
                continue;
            }
            const double result = result_for_white(game.result);
            if (result < 0) {
                ++sets.unfinished;
                continue;
            }
            const bool held = ++sets.games % o.held_out_every == 0;
            collect_positions(game, result, o.rules, held ? sets.held_out : sets.training);
            ++used;
        }
        std::printf("%s: %ld games used\n", file.c_str(), used);
        std::fflush(stdout);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    tune_options o;
    if (const int status = usage_status(read_options(argc, argv, o), "quorvel-tune", USAGE); status >= 0)
        return status;
    engine_startup();

    if (!o.defaults_file.empty())
        return write_parameters(o.defaults_file,
                                {"Quorvel evaluation and search parameters: the built-in values.",
                                 "Each line holds a key and a whole number; a word starting with # begins a",
                                 "comment. A value outside the range in brackets is read as the nearer end."})
                   ? 0
                   : 1;

    if (!o.start_file.empty()) {
        std::string text, error;
        if (!read_small_file(o.start_file, PGN_FILE_LIMIT, text, &error)) {
            std::fprintf(stderr, "%s: %s\n", o.start_file.c_str(), error.c_str());
            return 1;
        }
        read_parameters(o.start_file.c_str());
    }
    std::vector<int> start_values(PARAMETER_COUNT);
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        start_values[i] = *parameters[i].value;

    position_sets sets;
    if (!read_games(o, sets))
        return 1;
    std::printf("games with a result: %ld (unreadable %ld, without a result %ld)\n", sets.games,
                sets.unreadable, sets.unfinished);
    std::printf("positions: %zu training, %zu held out\n", sets.training.size(), sets.held_out.size());
    if (sets.training.empty() || sets.held_out.empty()) {
        std::fprintf(stderr, "too few positions to fit\n");
        return 1;
    }
    group_positions(sets.training);
    group_positions(sets.held_out);

    std::vector<int> scores, held_scores;
    evaluate_positions(sets.training, scores);
    const double k = fit_scale(sets.training, scores);
    evaluate_positions(sets.held_out, held_scores);
    const double training_before = mean_error(sets.training, scores, k);
    const double held_before = mean_error(sets.held_out, held_scores, k);
    std::printf("K %.7f\nbefore: training error %.7f, held-out error %.7f\n", k, training_before,
                held_before);
    std::fflush(stdout);

    double held_after = held_before;
    const double training_after = local_search(
        sets.training, sets.held_out, k, evaluation_weights(), o.passes,
        [&](const pass_report& r) {
            held_after = r.held_out_error;
            std::printf("pass %d: training error %.7f, held-out error %.7f, %d changes\n", r.pass,
                        r.training_error, r.held_out_error, r.changes);
            std::fflush(stdout);
        },
        o.prior);
    std::printf("after: training error %.7f, held-out error %.7f\n", training_after, held_after);
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        if (*parameters[i].value != start_values[i])
            std::printf("  %s %d -> %d\n", parameters[i].name, start_values[i], *parameters[i].value);

    if (o.passes == 0)
        return 0;  // only the errors were asked for

    char scale[200], errors[200];
    std::snprintf(scale, sizeof scale,
                  "%ld games: %zu positions fitted, %zu held out (one game in %d); K %.7f; prior %g.",
                  sets.games, sets.training.size(), sets.held_out.size(), o.held_out_every, k, o.prior);
    std::snprintf(errors, sizeof errors, "Mean squared error, training %.7f -> %.7f, held out %.7f -> %.7f.",
                  training_before, training_after, held_before, held_after);
    std::vector<std::string> header = {
        "Quorvel evaluation and search parameters, the evaluation weights fitted",
        "by quorvel-tune to the results of games:", scale, errors};
    if (!o.start_file.empty()) {
        const std::size_t slash = o.start_file.find_last_of('/');
        header.push_back("Fitted from the values of " +
                         (slash == std::string::npos ? o.start_file : o.start_file.substr(slash + 1)) +
                         "; its other keys kept.");
    }
    header.push_back("Each line holds a key and a whole number; a word starting with # begins a");
    header.push_back("comment. A value outside the range in brackets is read as the nearer end.");
    return write_parameters(o.out_file, header) ? 0 : 1;
}
