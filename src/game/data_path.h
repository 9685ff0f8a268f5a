// SPDX-License-Identifier: GPL-3.0-or-later
// Where the programs find their data files ("search.par", "open_bk.dat",
// "cpieces.dat") and the per-user folder in which an installed game works.
//
// The game and the engine look in the same places in the same order: the
// current folder first, as they always have; then the per-user folder
// ($XDG_DATA_HOME/quorvel), where the game keeps its copies of the shipped
// files that the user may change; then beside the program; then the
// installed data folder "<prefix>/share/games/quorvel" of a program
// installed in "<prefix>/games" (or "<prefix>/bin").
//
// A per-user copy keeps the checksum of the installed file it was copied
// from beside it ("<name>.installed-sum"), so that a copy the user has not
// changed can follow the installed file when an upgrade changes it, while
// a file the user changed or made is never replaced.
#pragma once

#include <string>
#include <vector>

// The folder that holds the running program; "" when it cannot be told.
std::string program_folder();

// The folders searched after the current one for a program in the given
// folder: the folder itself, then the installed data folder beside it.
std::vector<std::string> data_folders(const std::string& program_dir);

// The path to open for a data file: the name itself when the current folder
// holds it, else its regular file in the per-user folder (unless that is an
// unchanged copy of an older installed file), else its first regular file
// in the folders, else the name itself (so that a missing file is reported
// as it always was). The first form searches user_folder() and
// data_folders(program_folder()); the second has no per-user folder.
std::string data_file(const std::string& name);
std::string data_file(const std::string& name, const std::string& user_dir,
                      const std::vector<std::string>& folders);
std::string data_file(const std::string& name, const std::vector<std::string>& folders);

// The name of the file beside a per-user copy that holds the checksum of
// the installed file it was copied from.
std::string installed_sum_file(const std::string& copy);

// Where the named data file is read from, for messages, given the path a
// program opens for it: "<name> read from <path>" ("the current folder"
// for the name itself), "<name> not found" when nothing is there, that
// what is there is not a regular file and is not read, or that it cannot be
// read and why, followed by unread (what the program does without it).
std::string data_file_note(const std::string& name, const std::string& path, const std::string& unread = "");

// The per-user folder of the game: $XDG_DATA_HOME/quorvel, or
// $HOME/.local/share/quorvel; "" when neither variable is set.
std::string user_folder();

// Where the game works: the current folder (".") when it holds the file
// the game needs or any of its own files (those the user may change), or
// when no installed copy of the needed file is found in the folders;
// otherwise the per-user folder.
std::string work_folder(const std::string& needed, const std::vector<std::string>& own,
                        const std::vector<std::string>& folders, const std::string& user_dir);

// Goes to the folder work_folder chooses. The per-user folder is made on
// first start and given copies of the installed own files it lacks; a copy
// the user has not changed since it was made is replaced when the
// installed file has changed, and any other file already there, the
// user's, is never replaced. The per-user folder then becomes the current
// folder. Returns the folder used ("." for the current one); *error says
// what went wrong with the per-user folder or its copies.
std::string enter_work_folder(const std::string& needed, const std::vector<std::string>& own,
                              const std::vector<std::string>& folders, const std::string& user_dir,
                              std::string* error);
