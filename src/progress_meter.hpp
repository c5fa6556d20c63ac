#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// A status line on standard error, for a person waiting on a long walk whose
// lines go to a file or the null device: the share done, lines per second
// and the time left. Redrawn in place from the start of its row, where the
// cursor waits, so that it never scrolls the screen: it is made to fit the
// terminal's width, and not drawn while the program is a background job.
// It never holds up the walk: a redraw the terminal cannot take now (output
// stopped with Ctrl-S) is skipped, and a terminal gone away is drawn on no
// more.
namespace superb {

using Clock = std::chrono::steady_clock;

// A walk shorter than this never shows the line; after it the line is
// redrawn this often: often enough to look alive, rarely enough that the
// terminal's work is nothing beside the walk's.
inline constexpr Clock::duration kMeterDelay = std::chrono::seconds(1);
inline constexpr Clock::duration kMeterPeriod = std::chrono::milliseconds(250);

// The rate (and so the time left) is an exponential average over the
// redraws with this time constant: a change of speed shows within a few
// seconds (after 2 s the old rate weighs 37%, after 6 s 5%), while the
// swings from block to block and from the disk's write-back are smoothed
// away.
inline constexpr Clock::duration kRateTimeConstant = std::chrono::seconds(2);

// Columns taken for a terminal that does not tell its width.
inline constexpr unsigned kAssumedColumns = 80;

struct ProgressMeter {
    int fd = -1;  // -1: no meter, or its terminal has gone away
    std::uint64_t total = 0;  // values in the walk
    Clock::time_point next_draw;
    std::string shown;  // the line on the screen now, the cursor at its start; empty: none
    // The smoothed rate in values a second (0 until the first redraw), and
    // the point it was last brought up to date from.
    double rate = 0;
    Clock::time_point sampled;
    std::uint64_t sampled_done = 0;
};

ProgressMeter start_meter(int fd, std::uint64_t total, Clock::time_point now);

// Called once per block written, never per line: looking at the clock is
// then free beside the block.
// Never throws: where the line's text finds no memory, it is not redrawn.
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
