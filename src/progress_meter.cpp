#include "progress_meter.hpp"

#include <cstdio>

#include "output.hpp"

namespace superb {
namespace {

// A terminal that has gone (a hangup) or refuses the line costs the person
// nothing but the meter; the walk's own output is what counts.
void put(int fd, const std::string& text) { write_fully(fd, text); }

// One decimal, with the decimal comma a Polish reader expects.
std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string s = text;
    if (std::size_t point = s.find('.'); point != std::string::npos) s[point] = ',';
    return s;
}

std::string scaled(double value, const char* const units[4]) {
    int unit = 0;
    while (unit < 3 && value >= 1000) {
        value /= 1000;
        ++unit;
    }
    return decimal(value) + " " + units[unit];
}

std::string clock_time(double seconds) {
    auto s = static_cast<std::uint64_t>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                      static_cast<unsigned long long>(s % 60));
    return text;
}

}  // namespace

std::string meter_text(std::uint64_t done, std::uint64_t total, double seconds, std::uint64_t bytes) {
    static const char* const kRates[4] = {"linii/s", "tys. linii/s", "mln linii/s", "mld linii/s"};
    static const char* const kBytes[4] = {"B", "kB", "MB", "GB"};
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string text = std::to_string(done) + " z " + std::to_string(total) + " (" +
                       decimal(total ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0) +
                       "%), " + scaled(rate, kRates) + ", " + scaled(static_cast<double>(bytes), kBytes) +
                       ", zostalo ";
    text += rate > 0 ? clock_time(static_cast<double>(total - done) / rate) : "?";
    return text;
}

ProgressMeter start_meter(int fd, std::uint64_t total, Clock::time_point now) {
    return ProgressMeter{fd, total, now, now + kMeterDelay, 0};
}

void update_meter(ProgressMeter& meter, Clock::time_point now, std::uint64_t done,
                  std::uint64_t bytes) {
    if (meter.fd < 0 || now < meter.next_draw) return;
    meter.next_draw = now + kMeterPeriod;
    const double seconds = std::chrono::duration<double>(now - meter.start).count();
    std::string text = meter_text(done, meter.total, seconds, bytes);
    const std::size_t length = text.size();
    // A shorter line than the last one leaves its tail: blanks cover it.
    if (length < meter.drawn) text.append(meter.drawn - length, ' ');
    text.insert(text.begin(), '\r');
    put(meter.fd, text);
    meter.drawn = length > meter.drawn ? length : meter.drawn;
}

void clear_meter(ProgressMeter& meter) {
    if (meter.fd < 0 || meter.drawn == 0) return;
    std::string blank(meter.drawn + 2, ' ');
    blank.front() = blank.back() = '\r';
    put(meter.fd, blank);
    meter.drawn = 0;
}

void end_meter_line(ProgressMeter& meter) {
    if (meter.fd < 0 || meter.drawn == 0) return;
    put(meter.fd, "\n");  // standard error is in text mode: CR LF on Windows
    meter.drawn = 0;
}

}  // namespace superb
