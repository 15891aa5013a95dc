/* Test tool: holds a file open the way another program would, with the
 * sharing given, until standard input ends.
 *
 *     holdfile none|read|read-write|read-write-delete FILE
 *
 * Prints "holding" once the file is open; exits 0 after letting go of it,
 * 1 when it cannot be opened (with the system's code on standard error), 2
 * on a usage error. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

static const struct {
    const wchar_t* name;
    DWORD sharing;
} sharings[] = {
    {L"none", 0},
    {L"read", FILE_SHARE_READ},
    {L"read-write", FILE_SHARE_READ | FILE_SHARE_WRITE},
    {L"read-write-delete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
};

int wmain(int argc, wchar_t** argv) {
    int chosen = -1;
    for (int i = 0; argc == 3 && i < (int)(sizeof sharings / sizeof sharings[0]); ++i) {
        if (wcscmp(argv[1], sharings[i].name) == 0) chosen = i;
    }
    if (chosen < 0) {
        fputs("usage: holdfile none|read|read-write|read-write-delete FILE\n", stderr);
        return 2;
    }
    HANDLE file =
        CreateFileW(argv[2], GENERIC_READ, sharings[chosen].sharing, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot open the file: error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    fputs("holding\n", stdout);
    fflush(stdout);
    char buffer[256];
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, NULL) && got > 0) {}
    CloseHandle(file);
    return 0;
}
