// Running tools written elsewhere (python3's zipfile and json, unzip, sha1sum) on files the
// tests write, so that archive formats and content names are checked against independent
// implementations.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "support/TestFiles.h"

namespace qel {
namespace test {

struct CCommandResult {
    int status = -1;  // the exit status; -1 when the command did not run or did not exit
    std::string output;  // what it wrote to the standard output
};

// A text quoted for the shell.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline CCommandResult RunCommand(const std::string& command) {
    CCommandResult result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char piece[4096];
    std::size_t read = 0;
    while ((read = std::fread(piece, 1, sizeof piece, pipe)) > 0) result.output.append(piece, read);
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Writes the script into the folder and runs it with python3 and the arguments (quoted here).
inline CCommandResult RunPython(const CTempFolder& folder, const std::string& script,
                                std::initializer_list<std::string> arguments) {
    const std::string path = folder / "script.py";
    WriteFile(path, script);
    std::string command = "python3 " + ShellQuote(path);
    for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
    return RunCommand(command + " 2>&1");
}

// The digest that sha1sum gives for the file; "" when it fails.
inline std::string Sha1Sum(const std::string& path) {
    const CCommandResult result = RunCommand("sha1sum " + ShellQuote(path));
    if (result.status != 0 || result.output.size() < 40) return std::string();
    return result.output.substr(0, 40);
}

// Whether unzip tests the archive as sound.
inline bool UnzipTests(const std::string& path) {
    return RunCommand("unzip -tq " + ShellQuote(path) + " >/dev/null 2>&1").status == 0;
}

}  // namespace test
}  // namespace qel
