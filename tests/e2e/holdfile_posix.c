/* Test tool: holds a file open the way another program would, until
 * standard input ends.
 *
 *     holdfile none|read|read-write|read-write-delete FILE
 *
 * A POSIX system has no sharing modes: the file is simply open for reading,
 * which never keeps it from being renamed, replaced or deleted. Prints
 * "holding" once the file is open; exits 0 after letting go of it, 1 when
 * it cannot be opened, 2 on a usage error. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static const char* const sharings[] = {"none", "read", "read-write", "read-write-delete"};
    int known = 0;
    for (size_t i = 0; argc == 3 && i < sizeof sharings / sizeof sharings[0]; ++i) {
        if (strcmp(argv[1], sharings[i]) == 0) known = 1;
    }
    if (!known) {
        fputs("usage: holdfile none|read|read-write|read-write-delete FILE\n", stderr);
        return 2;
    }
    int file = open(argv[2], O_RDONLY);
    if (file < 0) {
        fprintf(stderr, "holdfile: cannot open the file: %s\n", strerror(errno));
        return 1;
    }
    fputs("holding\n", stdout);
    fflush(stdout);
    char buffer[256];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        break;
    }
    close(file);
    return 0;
}
