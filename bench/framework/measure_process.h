// Runs a program as a child process and measures it as a whole: wall-clock
// time from the fork to its end, the CPU time it and its own children used
// (user + system), and the most threads it had at once (its /proc task list,
// looked at every millisecond or so). For the benchmarks that compare our
// programs with outside tools run the same way.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::bench {

struct ProcessRun {
    double wallMs = 0;
    double cpuMs = 0;
    int peakThreads = 0;
    int exitCode = -1;
};

inline int threadsOf(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (!tasks)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(tasks);
    return count;
}

// Runs `arguments` (the program first, looked up on PATH) with the extra
// environment variables `environment`, its standard output going to the file
// `output` (nothing kept when empty) and its standard error to /dev/null.
inline ProcessRun runMeasured(const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment = {},
                              const std::string& output = {})
{
    ProcessRun run;
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a copy of a threaded process.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& e) {
            return entry.compare(0, e.first.size() + 1, e.first + "=") == 0;
        });
        if (!replaced)
            variables.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int out = open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("/dev/null", O_WRONLY);
        if (out >= 0)
            dup2(out, 1);
        if (err >= 0)
            dup2(err, 2);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid)
            break;
        if (ended < 0)
            return run;
        run.peakThreads = std::max(run.peakThreads, threadsOf(pid));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The median of the values (the mean of the middle two for an even count).
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The command line as a shell would take it, for the report.
inline std::string commandLine(const std::vector<std::string>& arguments,
                               const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    std::string line;
    for (const auto& [name, value] : environment)
        line += name + "=" + value + " ";
    for (const std::string& argument : arguments) {
        if (&argument != &arguments.front())
            line += ' ';
        const bool plain = argument.find_first_of(" '\"\\$*?") == std::string::npos && !argument.empty();
        line += plain ? argument : "'" + argument + "'";
    }
    return line;
}

}  // namespace vantrel::bench
