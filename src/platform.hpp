#pragma once

#include <cstddef>

// Everything that differs between the systems the program is built for.
namespace superb {

// A Windows console expects CR LF; standard output is put in binary mode
// (see prepare_output) so that the program writes the CR itself, the same
// bytes whether the output is a console, a pipe or a file.
#ifdef _WIN32
inline constexpr char kNewline[] = "\r\n";
#else
inline constexpr char kNewline[] = "\n";
#endif

// Whether fd is an interactive terminal. The portable fallback says no,
// which only means lines are written in blocks instead of one by one.
bool is_terminal(int fd);

// Makes fd ready to take the program's bytes unchanged, and as fast as the
// reader can take them. Refusals are ignored: this only tunes speed.
void prepare_output(int fd);

// One write call: the number of bytes written, or -1 with errno set.
long write_some(int fd, const char* data, std::size_t size);

}  // namespace superb
