#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs the built tolvane executable (env TOLVANE_BIN) in a folder and collects what it printed.
struct TolvaneRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// stdoutTo, when given, takes standard output instead (e.g. /dev/full); run.out is then empty.
// pendingSignal, when given, is blocked and pending as the program starts, as if it had come at
// once: the program takes it as soon as it watches for it. user, when given (the caller being
// root), is the user and group the program runs as.
inline TolvaneRun RunTolvane(const std::filesystem::path& folder,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& stdoutTo = {}, int pendingSignal = 0,
                             uid_t user = 0) {
    TolvaneRun run;
    const char* bin = std::getenv("TOLVANE_BIN");
    if (bin == nullptr) {
        run.err = "TOLVANE_BIN is not set";
        return run;
    }
    // Outside the folder, so that the command sees only the files a test puts there.
    const std::filesystem::path outFile = folder.string() + ".stdout";
    const std::filesystem::path errFile = folder.string() + ".stderr";

    std::vector<char*> argv;
    std::string program = bin;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(stdoutTo.empty() ? outFile.c_str() : stdoutTo.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        if (user != 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) {
            ::_exit(127);
        }
        if (pendingSignal != 0) {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, pendingSignal);
            ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
            ::kill(::getpid(), pendingSignal);
        }
        ::execv(bin, argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return run;
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadText(outFile);
    run.err = ReadText(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return run;
}
