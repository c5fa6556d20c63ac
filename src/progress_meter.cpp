#include "progress_meter.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <new>

#include "platform.hpp"

namespace superb {
namespace {

// The rate is an exponential average over about this many seconds: a change
// of speed shows within seconds, but the swings from block to block and from
// the disk's write-back do not.
constexpr double kRateSeconds = 2;

// A terminal that does not tell its width is taken to have this many columns.
constexpr unsigned kAssumedColumns = 80;

// Writes all of the text, waiting as long as it takes, so that no redraw
// stops halfway, and returns true when all was written. An EIO or ENXIO
// means the terminal has gone away, and the meter draws no more.
bool write_meter_text(ProgressMeter& meter, const std::string& text) {
    const int error = write_fully(meter.fd, text);
    if (error == EIO || error == ENXIO) meter.fd = -1;
    return error == 0;
}

// Puts `line` over the one drawn, as ninja's status line does: it goes back
// to the row's start, writes the text, then erases the rest of the row. An
// empty line only erases. A Windows console gets blanks to the end of the
// row instead.
void draw(ProgressMeter& meter, const std::string& line, std::size_t room) {
    if (line.empty() && !meter.drawn) return;
    std::string text = '\r' + line;
    if (kTerminalErases) text += "\x1b[K";
    else text.append(room - line.size(), ' ').append("\r");
    if (write_meter_text(meter, text)) meter.drawn = !line.empty();
}

// Writes value with one decimal and a Polish decimal comma. to_chars rounds
// as printf does, but in far less than printf's 2.5 KiB of stack, and the
// stack may be only 16 KiB.
std::string polish_decimal(double value) {
    char digits[32];  // The line's figures have at most a dozen characters.
    std::string text(digits,
                     std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr);
    text[text.size() - 2] = ',';
    return text;
}

std::string rate_text(double rate) {
    static const char* const kUnits[] = {"linii/s", "tys. linii/s", "mln linii/s", "mld linii/s"};
    int unit = 0;
    for (; unit < 3 && rate >= 1000; ++unit) rate /= 1000;
    return polish_decimal(rate) + " " + kUnits[unit];
}

std::string clock_time(double seconds) {
    // A rate that has all but died out leaves no time worth a figure.
    if (!(seconds < 1e12)) return "?";
    const auto s = static_cast<std::uint64_t>(seconds + 0.5);
    const auto two_digits = [](std::uint64_t n) {
        return std::string{char('0' + n / 10), char('0' + n % 10)};
    };
    const std::string minutes =
        s >= 3600 ? std::to_string(s / 3600) + ":" + two_digits(s / 60 % 60) : std::to_string(s / 60);
    return minutes + ":" + two_digits(s % 60);
}

// A line that reaches the last column wraps on some terminals.
std::size_t usable_columns(int fd) {
    const unsigned columns = terminal_width(fd);
    return (columns == 0 ? kAssumedColumns : columns) - 1;
}

}  // namespace

std::string meter_text(std::uint64_t done, std::uint64_t total, double rate, std::size_t room) {
    const std::string share =
        polish_decimal(total ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0) + "%";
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
    // The first redraw takes the rate so far as it is.
    const double seconds = std::chrono::duration<double>(now - meter.sampled).count();
    const double rate = static_cast<double>(done - meter.sampled_done) / seconds;
    meter.rate += (meter.rate == 0 ? 1 : 1 - std::exp(-seconds / kRateSeconds)) * (rate - meter.rate);
    meter.sampled = now;
    meter.sampled_done = done;
    // In the background the screen belongs to another job, so what was drawn
    // is no longer the meter's to erase or end.
    if (!in_foreground(meter.fd)) {
        meter.drawn = false;
        return;
    }
    // Without memory the line waits for the next redraw; the walk goes on.
    try {
        const std::size_t room = usable_columns(meter.fd);
        draw(meter, meter_text(done, meter.total, meter.rate, room), room);
    } catch (const std::bad_alloc&) {
    }
}

void clear_meter(ProgressMeter& meter) noexcept {
    if (meter.fd < 0) return;
    try {
        if (in_foreground(meter.fd)) draw(meter, "", usable_columns(meter.fd));
    } catch (const std::bad_alloc&) {  // Without memory the line stays on the screen.
    }
}

// The line stays, and a newline moves past it and past whatever the
// terminal echoed after it (a ^C). Standard error is in text mode: the
// newline is CR LF on Windows.
void end_meter_line(ProgressMeter& meter) noexcept {
    if (meter.fd < 0 || !meter.drawn) return;
    if (in_foreground(meter.fd)) write_meter_text(meter, "\n");
}

}  // namespace superb
