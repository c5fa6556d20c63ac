#include "progress_meter.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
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

// Puts `line` (empty: none) over the one shown, in a row of `room`
// characters, and leaves the cursor at its start, where a terminal that
// reflows the line when narrowed keeps it. What is left of the last line,
// on its row or reflowed onto the rows below, which are the line's alone,
// is erased; a Windows console, which is not sent the erase, is given
// blanks to the end of the row.
void draw(ProgressMeter& meter, const std::string& line, std::size_t room) {
    if (line.empty() && meter.shown.empty()) return;
    std::string text = '\r' + line;
    if (kTerminalErases) {
        // Never from the first column: a screen erased from its first cell
        // is kept in tmux's history (scroll-on-clear), and the line's row
        // may be the screen's first.
        if (line.empty()) text += ' ';
        text += kEraseBelow;
    } else {
        text.append(room - line.size(), ' ');
    }
    text += '\r';
    if (put(meter, text)) meter.shown = line;
}

// One decimal, with the decimal comma a Polish reader expects. Not printf,
// which takes 2.5 KiB of the stack: the line is drawn on the walk's
// threads, the calling one under ulimit -s 16.
std::string decimal(double value) {
    char digits[32];  // the line's figures have at most a dozen
    std::string text(digits,
                     std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr);
    text[text.size() - 2] = ',';
    return text;
}

std::string rate_text(double rate) {
    static const char* const kUnits[] = {"linii/s", "tys. linii/s", "mln linii/s", "mld linii/s"};
    int unit = 0;
    for (; unit < 3 && rate >= 1000; ++unit) rate /= 1000;
    return decimal(rate) + " " + kUnits[unit];
}

// Two digits, with a leading zero.
std::string two_digits(std::uint64_t n) {
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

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

// Brings the smoothed rate up to `now`; the first redraw takes the rate so
// far as it is.
void sample_rate(ProgressMeter& meter, Clock::time_point now, std::uint64_t done) {
    const double seconds = std::chrono::duration<double>(now - meter.sampled).count();
    const double rate = static_cast<double>(done - meter.sampled_done) / seconds;
    const double time_constant = std::chrono::duration<double>(kRateTimeConstant).count();
    meter.rate += (meter.rate == 0 ? 1 : 1 - std::exp(-seconds / time_constant)) * (rate - meter.rate);
    meter.sampled = now;
    meter.sampled_done = done;
}

}  // namespace

std::string meter_text(std::uint64_t done, std::uint64_t total, double rate, std::size_t room) {
    const std::string share =
        decimal(total ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0) + "%";
    const std::string left =
        "zostalo " + (rate > 0 ? clock_time(static_cast<double>(total - done) / rate) : std::string("?"));
    const std::string forms[] = {share + ", " + rate_text(rate) + ", " + left, share + ", " + left, share};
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
    return meter;
}

void update_meter(ProgressMeter& meter, Clock::time_point now, std::uint64_t done) noexcept {
    if (meter.fd < 0 || now < meter.next_draw) return;
    meter.next_draw = now + kMeterPeriod;
    sample_rate(meter, now, done);
    // In the background the screen is the shell's and the person's; what
    // was drawn before is no longer the line's to cover.
    if (!in_foreground(meter.fd)) {
        meter.shown.clear();
        return;
    }
    // The line's text takes memory; where there is none left (a limit on
    // address space), the line waits for the next redraw and the walk,
    // whose memory was all taken before its first line, goes on.
    try {
        const std::size_t room = room_on(meter.fd);
        draw(meter, meter_text(done, meter.total, meter.rate, room), room);
    } catch (const std::bad_alloc&) {
    }
}

void clear_meter(ProgressMeter& meter) noexcept {
    if (meter.fd < 0) return;
    // Without memory for the blanks, the line stays, as a stop leaves it.
    try {
        if (in_foreground(meter.fd)) draw(meter, "", room_on(meter.fd));
    } catch (const std::bad_alloc&) {
    }
    meter.shown.clear();
}

void end_meter_line(ProgressMeter& meter) noexcept {
    if (meter.fd < 0 || meter.shown.empty()) return;
    if (in_foreground(meter.fd)) {
        // Written again first, so that the newline comes after all its rows:
        // a terminal narrowed since may have reflowed it onto more, and may
        // have echoed a ^C over its start, where the cursor waits. Without
        // memory for that, the line is only ended.
        try {
            put(meter, '\r' + meter.shown + '\n');  // standard error is in text mode: CR LF on Windows
        } catch (const std::bad_alloc&) {
            put(meter, "\n");
        }
    }
    meter.shown.clear();
}

}  // namespace superb
