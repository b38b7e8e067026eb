// Runs a shell command for a test and gives back its exit status and output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs command through the shell; *output receives its standard output, and its standard error too when
// with_stderr is set (otherwise that is dropped). Returns the exit status, -1 when it did not exit normally.
inline int run_command(const std::string& command, std::string* output, bool with_stderr = false) {
    FILE* p = popen((command + (with_stderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!p) return -1;
    char buffer[4096];
    size_t n;
    output->clear();
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
