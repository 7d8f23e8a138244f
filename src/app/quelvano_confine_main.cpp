// quelvano-confine: runs an outside converter (pdftotext, catdoc, xls2csv)
// confined, the document as its standard input. The program starts it for
// every conversion; it is small, so that a conversion costs no more than the
// converter's own start.
//
//   quelvano-confine PROGRAM [ARG...]
//
// PROGRAM may read the document, its own file and the system's files (/usr,
// /lib...), nothing else of the user's, and write nowhere (Landlock, where the
// kernel has it); it may open no socket, start no process, signal or debug no
// other process (seccomp). Exits 126 when it cannot confine, 127 when it
// cannot run PROGRAM.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Confinement.h"

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "uso: quelvano-confine PROGRAMMA [ARGOMENTO...]\n");
        return 2;
    }
    std::string error, weaker;
    if (!quelvano::ConfineOutsideProgram(argv[1], STDIN_FILENO, error, weaker)) {
        std::fprintf(stderr, "quelvano-confine: no confinement: %s\n", error.c_str());
        return 126;
    }
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "quelvano-confine: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
