#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tunables.hpp"

// The status line on a terminal: redrawn in place while the walk goes on,
// and drawn on no more once its terminal has gone away.
namespace superb {

using Clock = std::chrono::steady_clock;

struct ProgressMeter {
    int fd = -1;  // -1: no meter, or its terminal has gone away
    std::uint64_t total = 0;  // values in the walk
    Clock::time_point next_draw;
    bool drawn = false;  // a line is on the screen, the cursor on its row
    double rate = 0;  // values a second, smoothed; 0 until the first redraw
    Clock::time_point sampled;  // when the rate was brought up to date, and the values done then
    std::uint64_t sampled_done = 0;
};

ProgressMeter start_meter(int fd, std::uint64_t total, Clock::time_point now);

// Called once per block written, never per line, so that reading the
// clock costs nothing beside the walk.
void update_meter(ProgressMeter& meter, Clock::time_point now, std::uint64_t done) noexcept;

// The meter's last use is one of these two.
// The walk has ended: the line is erased, the cursor back at its row's start.
void clear_meter(ProgressMeter& meter) noexcept;
// A message or the shell's prompt comes next: the line stays, ended.
void end_meter_line(ProgressMeter& meter) noexcept;

// The fullest form within `room` characters of "28,7%, 812,3 mln linii/s,
// zostalo 0:12": without the rate, then the time left, then empty. A rate
// of 0 is not known yet: the time left is "?".
std::string meter_text(std::uint64_t done, std::uint64_t total, double rate, std::size_t room);

}  // namespace superb
