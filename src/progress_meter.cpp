#include "progress_meter.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string_view>

#include "platform.hpp"

namespace superb {
namespace {

// ECMA-48's erase in display, from the cursor to the end of the screen.
constexpr std::string_view kEraseBelow = "\x1b[J";

// The line must never hold up the walk, nor end it: a drawing the terminal
// cannot take now is skipped, and the next one starts with its own carriage
// return. Each drawing is one write, so that only a Ctrl-S pressed during
// that write, or a terminal with room for less than the drawing, can still
// keep it waiting. A terminal that has gone away (hung up: EIO, or ENXIO)
// is not drawn on again. True when the whole text was written.
bool put(ProgressMeter& meter, std::string_view text) {
    if (!writable_now(meter.fd)) return false;
    const int error = write_fully(meter.fd, text, WhenFull::give_up);
    if (error == EIO || error == ENXIO) meter.fd = -1;
    return error == 0;
}

// Whether the line on the screen may now take more than its row: a terminal
// narrowed to its width or less has cut it, or, as most do now (tmux, VTE,
// kitty, iTerm2), reflowed it onto the rows below, keeping the cursor at its
// start. Erasing from its row to the end of the screen takes all of it
// either way, and never a row above it, which may be the shell's.
bool must_erase(const ProgressMeter& meter, std::size_t room) { return kTerminalErases && meter.drawn > room; }

// Appends the erase to text, which leaves the cursor `column` columns into
// the line's row. Never from the first column: a screen erased from its
// first cell is kept in tmux's history (scroll-on-clear), and the line's
// row may be the screen's first.
void append_erase(std::string& text, std::size_t column) {
    if (column == 0) text += ' ';
    text += kEraseBelow;
}

// One decimal, with the decimal comma a Polish reader expects, rounded as
// printf's "%.1f" rounds: to the nearest tenth, a tie to the even one.
// Worked out here, as printf takes 2.5 KiB of the stack, and the status line
// is drawn on the walk's threads, the calling one under ulimit -s 16. Ten
// times a double is exact in a long double that has four bits more (x86's,
// arm64's, s390x's); elsewhere, and beyond any walk's figures, printf it is.
std::string decimal(double value) {
    constexpr bool exact =
        std::numeric_limits<long double>::digits >= std::numeric_limits<double>::digits + 4;
    if (exact && value >= 0 && value < 1e15) {
        const auto tenths = static_cast<std::uint64_t>(std::nearbyint(static_cast<long double>(value) * 10));
        return std::to_string(tenths / 10) + "," + static_cast<char>('0' + tenths % 10);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string s = text;
    if (std::size_t point = s.find('.'); point != std::string::npos) s[point] = ',';
    return s;
}

// Two digits, with a leading zero.
std::string two_digits(std::uint64_t n) {
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string scaled(double value, const char* const units[4]) {
    int unit = 0;
    while (unit < 3 && value >= 1000) {
        value /= 1000;
        ++unit;
    }
    return decimal(value) + " " + units[unit];
}

// Without snprintf, for its stack (see decimal).
std::string clock_time(double seconds) {
    // A rate that has all but died out leaves no time worth a figure, nor
    // one that a 64-bit count holds.
    if (!(seconds < 1e12)) return "?";
    auto s = static_cast<std::uint64_t>(seconds + 0.5);
    if (s >= 3600) return std::to_string(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
    return std::to_string(s / 60) + ":" + two_digits(s % 60);
}

// The most characters the line may have on fd's terminal now: one fewer than
// its columns, since a line that reaches the last column wraps on some
// terminals.
std::size_t room_on(int fd) {
    unsigned columns = terminal_width(fd);
    if (columns == 0) columns = kAssumedColumns;
    return columns - 1;
}

// Brings the smoothed rate up to `now`, leaving out a stretch in which the
// program was stopped: the next stretch starts where the program went on.
void sample_rate(ProgressMeter& meter, Clock::time_point now, std::uint64_t done) {
    const unsigned resumed = resumptions();
    const double seconds = std::chrono::duration<double>(now - meter.sampled).count();
    if (resumed == meter.resumptions && seconds > 0) {
        const double rate = static_cast<double>(done - meter.sampled_done) / seconds;
        if (meter.rate == 0) {
            meter.rate = rate;
        } else {
            const double weight =
                1 - std::exp(-seconds / std::chrono::duration<double>(kRateTimeConstant).count());
            meter.rate += weight * (rate - meter.rate);
        }
    }
    meter.resumptions = resumed;
    meter.sampled = now;
    meter.sampled_done = done;
}

}  // namespace

std::string meter_text(std::uint64_t done, std::uint64_t total, double rate, std::uint64_t bytes,
                       std::size_t room) {
    static const char* const kRates[4] = {"linii/s", "tys. linii/s", "mln linii/s", "mld linii/s"};
    static const char* const kBytes[4] = {"B", "kB", "MB", "GB"};
    const std::string share =
        decimal(total ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0) + "%";
    const std::string counts = std::to_string(done) + " z " + std::to_string(total) + " (" + share + ")";
    const std::string speed = scaled(rate, kRates);
    const std::string left = rate > 0 ? clock_time(static_cast<double>(total - done) / rate) : "?";
    const std::string forms[] = {
        counts + ", " + speed + ", " + scaled(static_cast<double>(bytes), kBytes) + ", zostalo " + left,
        counts + ", " + speed + ", zostalo " + left,
        share + ", " + speed + ", zostalo " + left,
        share + ", zostalo " + left,
        share + ", " + left,
        share,
    };
    for (const std::string& form : forms)
        if (form.size() <= room) return form;
    return "";
}

ProgressMeter start_meter(int fd, std::uint64_t total, Clock::time_point now) {
    ProgressMeter meter;
    meter.fd = fd;
    meter.total = total;
    meter.next_draw = now + kMeterDelay;
    meter.sampled = now;
    if (fd >= 0) {
        count_resumptions();
        meter.resumptions = resumptions();
    }
    return meter;
}

void update_meter(ProgressMeter& meter, Clock::time_point now, std::uint64_t done,
                  std::uint64_t bytes) noexcept {
    if (meter.fd < 0 || now < meter.next_draw) return;
    meter.next_draw = now + kMeterPeriod;
    sample_rate(meter, now, done);
    // In the background the screen is the shell's and the person's; what
    // was drawn before is no longer the line's to cover.
    if (!in_foreground(meter.fd)) {
        meter.drawn = 0;
        return;
    }
    // The line's text takes memory; where there is none left (a limit on
    // address space), the line waits for the next redraw and the walk,
    // whose memory was all taken before its first line, goes on.
    try {
        const std::size_t room = room_on(meter.fd);
        std::string line = meter_text(done, meter.total, meter.rate, bytes, room);
        if (line.empty() && meter.drawn == 0) return;  // too narrow for any form, and nothing to cover
        std::string text = '\r' + line;
        std::size_t drawn = line.size();
        if (must_erase(meter, room)) {
            append_erase(text, line.size());
        } else {
            // A shorter line than the last one leaves its tail: blanks cover
            // it, as far as the terminal is wide now.
            drawn = std::max(drawn, std::min(meter.drawn, room));
            text.append(drawn - line.size(), ' ');
        }
        // The cursor waits at the start of the line, where a terminal that
        // reflows the line keeps it.
        text += '\r';
        if (put(meter, text)) {
            meter.drawn = drawn;
            meter.shown = std::move(line);
        } else {
            meter.drawn = std::max(meter.drawn, drawn);  // some of it may be there
        }
    } catch (const std::bad_alloc&) {
    }
}

void clear_meter(ProgressMeter& meter) noexcept {
    if (meter.fd < 0 || meter.drawn == 0) return;
    if (in_foreground(meter.fd)) {
        // Without memory for the blanks, the line stays, as a stop leaves it.
        try {
            std::string text = "\r";
            if (const std::size_t room = room_on(meter.fd); must_erase(meter, room))
                append_erase(text, 0);
            else
                text.append(std::min(meter.drawn, room), ' ');
            text += '\r';
            put(meter, text);
        } catch (const std::bad_alloc&) {
        }
    }
    meter.drawn = 0;
}

void end_meter_line(ProgressMeter& meter) noexcept {
    if (meter.fd < 0 || meter.drawn == 0) return;
    if (in_foreground(meter.fd)) {
        // Written again first, so that the newline comes after all its rows:
        // a terminal narrowed since may have reflowed it onto more, and may
        // have echoed a ^C over its start, where the cursor waits. Without
        // memory for that, the line is only ended.
        try {
            std::string text = "\r" + meter.shown;
            text += '\n';  // standard error is in text mode: CR LF on Windows
            put(meter, text);
        } catch (const std::bad_alloc&) {
            put(meter, "\n");
        }
    }
    meter.drawn = 0;
}

}  // namespace superb
