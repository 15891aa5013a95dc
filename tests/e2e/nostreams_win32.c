/* Test tool: starts a program without standard input, output and error, as
 * a launcher that gives it none does, waits for it and ends with its exit
 * status.
 *
 *     nostreams PROGRAM [ARGUMENT...]
 *
 * The program's command line is this tool's own after its first word, as
 * given. Exits 125 when the program cannot be started (with the system's
 * code on standard error), 2 on a usage error. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    (void)argv;
    if (argc < 2) {
        fputs("usage: nostreams PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    // Past this tool's own name, quoted or not, and the blanks after it.
    wchar_t* command = GetCommandLineW();
    if (*command == L'"') {
        command = wcschr(command + 1, L'"');
        command = command != NULL ? command + 1 : command;
    }
    while (command != NULL && *command != L'\0' && *command != L' ' && *command != L'\t') ++command;
    while (command != NULL && (*command == L' ' || *command == L'\t')) ++command;
    if (command == NULL || *command == L'\0') {
        fputs("nostreams: no program given\n", stderr);
        return 2;
    }
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // and all three of them none
    PROCESS_INFORMATION started;
    if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started)) {
        fprintf(stderr, "nostreams: cannot start the program: error %lu\n", (unsigned long)GetLastError());
        return 125;
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    return (int)status;
}
