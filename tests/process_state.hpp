#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

// Waits until every thread of the process pid sleeps, as a program does
// once its reader holds it back (nothing else in a walk sleeps), or until a
// minute has passed, a ceiling against a hang: whether it does.
inline bool await_asleep(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
        std::error_code error;
        bool asleep = true, any = false;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream file(task.path() / "stat");
            const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // The state follows the command's name in parentheses.
            const std::size_t name_end = stat.rfind(')');
            any = true;
            asleep = asleep && name_end != std::string::npos && stat.compare(name_end, 3, ") S") == 0;
        }
        if (!error && any && asleep) return true;
    }
    return false;
}
