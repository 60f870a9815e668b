/*
 * Runs a logging scenario and prints the outcome, and starts this same executable as a child to do
 * so with a controlled environment. run_log_probe_process copies the environment, swaps the
 * developer log variable, spawns the child with its standard output tied to a pipe and returns the
 * text. The child reaches run_log_probe through the --log-probe arguments, before its loggers have
 * been chosen.
 */
#include "log_probe.h"

#include "quenta/util/logging.h"
#include "quenta/util/timer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

extern char** environ;

int run_log_probe(const std::string& scenario)
{
    using namespace quenta::util;
    if (scenario == "records")
    {
        user_log().info("user record");
        try
        {
            // Braces in a failure message must come out as written and not be taken as format
            // fields.
            assertion_failed("this->contains( xyz )", "braces {} stay {:s}");
        }
        catch (const std::runtime_error& error)
        {
            std::cout << "thrown: " << error.what() << std::endl;
        }
        {
            // At 70 characters the label exceeds the 64-column padding that the logging tests
            // expect for shorter labels.
            Timer timer(std::string(70, 'L'), user_log());
        }
        {
            Timer timer("short stage", dev_log());
        }
    }
    else if (scenario == "late-variable")
    {
        // The variable appears after the developer log was chosen.
        dev_log();
        ::setenv("___QUENTA__DEV_LOG___", "1", 1);
        dev_log().error("dropped");
    }
    std::cout << "dev_log name: '" << dev_log().name() << "' sinks: " << dev_log().sinks().size()
              << " dev_mode: " << dev_mode() << std::endl;
    return 0;
}

std::string run_log_probe_process(const std::string& scenario,
                                  const std::optional<std::string>& dev_log_value)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        // Dropping an inherited entry makes an absent value mean unset and keeps a given value
        // from appearing twice.
        if (!std::string_view(*entry).starts_with("___QUENTA__DEV_LOG___="))
        {
            environment.emplace_back(*entry);
        }
    }
    if (dev_log_value)
    {
        environment.push_back("___QUENTA__DEV_LOG___=" + *dev_log_value);
    }
    // These pointers refer into the strings of `environment`, so that vector must stay unchanged
    // until the spawn.
    std::vector<char*> envp;
    for (auto& entry : environment)
    {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe";
    std::string flag = "--log-probe";
    std::string name = scenario;
    char* argv[] = {self.data(), flag.data(), name.data(), nullptr};

    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
    {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    pid_t child = 0;
    int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    std::string output;
    if (spawned == 0)
    {
        char buffer[4096];
        ssize_t count = 0;
        // Reading ends when no write end is open, which is why the parent closed its own first.
        // Waiting for the child before draining could hang once the pipe is full.
        while ((count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        {
            output.append(buffer, static_cast<size_t>(count));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(pipe_ends[0]);
    if (spawned != 0)
    {
        throw std::runtime_error("spawn failed");
    }
    return output;
}
