#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// A status line on standard error, for a person waiting on a long walk whose
// lines go to a file or the null device: how many values are done, the
// share, lines per second, bytes written and the time left. Redrawn in place
// with a carriage return, so it never scrolls the screen.
namespace superb {

using Clock = std::chrono::steady_clock;

// A walk shorter than this never shows the line; after it the line is
// redrawn this often: often enough to look alive, rarely enough that the
// terminal's work is nothing beside the walk's.
inline constexpr Clock::duration kMeterDelay = std::chrono::seconds(1);
inline constexpr Clock::duration kMeterPeriod = std::chrono::milliseconds(250);

struct ProgressMeter {
    int fd = -1;  // -1: no meter
    std::uint64_t total = 0;  // values in the walk
    Clock::time_point start, next_draw;
    std::size_t drawn = 0;  // characters of the line on the screen now
};

ProgressMeter start_meter(int fd, std::uint64_t total, Clock::time_point now);

// Called once per block written, never per line: looking at the clock is
// then free beside the block.
void update_meter(ProgressMeter& meter, Clock::time_point now, std::uint64_t done,
                  std::uint64_t bytes);

// The walk has ended: the line goes, and the cursor is where it was.
void clear_meter(ProgressMeter& meter);

// A message or the shell's prompt comes next: the line stays, ended.
void end_meter_line(ProgressMeter& meter);

// The line's text, e.g.
// "1234567890 z 4294967296 (28,7%), 812,3 mln linii/s, 63,2 GB, zostalo 0:12".
std::string meter_text(std::uint64_t done, std::uint64_t total, double seconds, std::uint64_t bytes);

}  // namespace superb
