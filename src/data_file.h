// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the data files the programs read ("search.par", the book, the
// book builder's text): only regular files are read. A FIFO would block the
// open until a writer came, and a device or a folder never ends or never
// reads, so they are refused without waiting.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// Why open_data_file gave no file.
enum data_file_problem : int {
    DATA_FILE_OK = 0,
    DATA_FILE_MISSING = 1,      // it cannot be opened (absent, no permission)
    DATA_FILE_NOT_REGULAR = 2,  // a folder, FIFO, socket or device
};

// Opens name for reading in the given fopen mode ("r" or "rb") without ever
// blocking; returns null, and the reason in problem when given, unless it is
// a regular file.
inline std::FILE* open_data_file(const char* name, const char* mode, data_file_problem* problem = nullptr)
{
    data_file_problem why = DATA_FILE_MISSING;
    std::FILE* file = nullptr;
    const int fd = name ? open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // A regular file is read with ordinary blocking reads.
            const int flags = fcntl(fd, F_GETFL);
            if (flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1)
                file = fdopen(fd, mode);
        } else {
            why = DATA_FILE_NOT_REGULAR;
        }
        if (file == nullptr)
            close(fd);
    }
    if (problem)
        *problem = file ? DATA_FILE_OK : why;
    return file;
}
