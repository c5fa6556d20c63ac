#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

// What a process is doing, read from /proc: the events the tests wait for.
// A minute is only a ceiling against a hang.
inline constexpr std::chrono::seconds kCeiling(60);

// The state letter of each of pid's threads (R runs, S sleeps, T stopped,
// Z ended); nothing once it is gone.
inline std::string thread_states(pid_t pid) {
    std::string states;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && task != end; task.increment(error)) {
        std::ifstream file(task->path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t name_end = stat.rfind(')');
        if (name_end != std::string::npos && name_end + 2 < stat.size()) states += stat[name_end + 2];
    }
    return states;
}

// Waits until every thread of pid is in one of `states`: "S" once a
// program waits for its reader, as nothing else in a walk sleeps. The
// threads are read one by one, and one may wake another between two reads:
// so two reads in a row must agree. False if pid ends first or the ceiling
// passes.
inline bool await_threads(pid_t pid, const std::string& states) {
    int agreeing = 0;
    for (const auto until = std::chrono::steady_clock::now() + kCeiling;
         agreeing < 2 && std::chrono::steady_clock::now() < until;) {
        const std::string now = thread_states(pid);
        if (now.empty() || now.find('Z') != std::string::npos) return false;
        agreeing = now.find_first_not_of(states) == std::string::npos ? agreeing + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return agreeing == 2;
}

// Whether `signal`, sent to the process pid, waits to be taken: ShdPnd, the
// signals pending for the whole process, a hexadecimal mask.
inline bool signal_pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string field; status >> field;) {
        if (field != "ShdPnd:") continue;
        std::string mask;
        status >> mask;
        return (std::stoull(mask, nullptr, 16) >> (signal - 1) & 1) != 0;
    }
    return false;
}

// Waits until pid has `signal`, sent to the process, pending (await_pending)
// or no longer pending (await_taken). False if the ceiling passes. Needed
// where a signal must reach a stopped program before it runs on (the
// status line's tests: Ctrl-C, a stop pending when a job comes back), and
// where a stop must have cut a write before its reader reads on (Output's
// stop test): nothing the program writes tells it.
inline bool await_signal_state(pid_t pid, int signal, bool pending) {
    for (const auto until = std::chrono::steady_clock::now() + kCeiling;
         std::chrono::steady_clock::now() < until;) {
        if (signal_pending(pid, signal) == pending) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
inline bool await_pending(pid_t pid, int signal) { return await_signal_state(pid, signal, true); }
inline bool await_taken(pid_t pid, int signal) { return await_signal_state(pid, signal, false); }

// The raw wait status of the child pid once it has ended, or nothing if it
// has not within `time` (it is then killed): the one wait of the tests.
inline std::optional<int> ended_within(pid_t pid, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return raw;
}
