#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// A status line on standard error, for a person waiting on a long walk whose
// lines go to a file or the null device, redrawn in place from the start of
// its row, where the cursor waits. It is made to fit the terminal's width,
// not drawn while the program is a background job, and never holds up the
// walk: a redraw the terminal cannot take now (Ctrl-S) is skipped, and a
// terminal gone away is drawn on no more.
namespace superb {

using Clock = std::chrono::steady_clock;

// A walk shorter than this never shows the line; after it the line is
// redrawn at most this often: often enough to look alive, rarely enough
// that the terminal's work is nothing beside the walk's.
inline constexpr Clock::duration kMeterDelay = std::chrono::seconds(1);
inline constexpr Clock::duration kMeterPeriod = std::chrono::milliseconds(250);

struct ProgressMeter {
    int fd = -1;  // -1: no meter, or its terminal has gone away
    std::uint64_t total = 0;  // values in the walk
    Clock::time_point next_draw;
    std::string shown;  // the line last drawn whole, the cursor at its start; empty: none
    double rate = 0;  // values a second, smoothed; 0 until the first redraw
    Clock::time_point sampled;  // when the rate was brought up to date, and the values done then
    std::uint64_t sampled_done = 0;
};

ProgressMeter start_meter(int fd, std::uint64_t total, Clock::time_point now);

// Called once per block written, never per line: looking at the clock is
// then free beside the block. Where the line's text finds no memory, it is
// not redrawn.
void update_meter(ProgressMeter& meter, Clock::time_point now, std::uint64_t done) noexcept;

// The walk has ended: the line goes, and the cursor is where it was.
void clear_meter(ProgressMeter& meter) noexcept;

// A message or the shell's prompt comes next: the line stays, ended.
void end_meter_line(ProgressMeter& meter) noexcept;

// The fullest form of the line that has at most `room` characters, e.g.
// "28,7%, 812,3 mln linii/s, zostalo 0:12"; narrower, the rate is left
// out, then the time left, and then the line is empty. A rate of 0 is not
// known yet: the time left is then "?".
std::string meter_text(std::uint64_t done, std::uint64_t total, double rate, std::size_t room);

}  // namespace superb
