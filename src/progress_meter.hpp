#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tunables.hpp"

// Draws the status line on a terminal, redraws it in place while the walk
// goes on, and draws no more once its terminal has gone away.
namespace superb {

using Clock = std::chrono::steady_clock;

struct ProgressMeter {
    // -1 means no meter, or its terminal has gone away.
    int fd = -1;
    // The walk has this many values.
    std::uint64_t total = 0;
    // The next redraw comes no sooner than this.
    Clock::time_point next_draw;
    // This is true while a line is on the screen with the cursor on its row.
    bool drawn = false;
    // The rate is in values a second, smoothed; it stays 0 until the first
    // redraw falls due.
    double rate = 0;
    // The rate was last brought up to date at `sampled`, with `sampled_done`
    // values done.
    Clock::time_point sampled;
    std::uint64_t sampled_done = 0;
};

ProgressMeter start_meter(int fd, std::uint64_t total, Clock::time_point now);

// Redraws the line once a redraw is due. The walk calls it once per block
// written, never per line, so that reading the clock costs nothing beside
// the walk.
void update_meter(ProgressMeter& meter, Clock::time_point now, std::uint64_t done) noexcept;

// The meter's last use is one of these two.
// Erases the line once the walk has ended, and leaves the cursor at its
// row's start.
void clear_meter(ProgressMeter& meter) noexcept;
// Ends the line and leaves it on the screen, since a message or the shell's
// prompt comes next.
void end_meter_line(ProgressMeter& meter) noexcept;

// Returns the fullest form of "28,7%, 812,3 mln linii/s, zostalo 0:12" that
// fits in `room` characters: it drops the rate first, then the time left,
// and returns an empty text where even the share does not fit. A rate of 0
// means it is not known yet, and the time left shows as "?".
std::string meter_text(std::uint64_t done, std::uint64_t total, double rate, std::size_t room);

}  // namespace superb
