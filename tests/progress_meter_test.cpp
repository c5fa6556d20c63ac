#include "progress_meter.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "pseudo_terminal.hpp"
#include "sanitizers.hpp"
#include "tunables.hpp"

// The sanitizers bring their own allocator: there the test below is left
// out, and with it this replacement of the program's.
#if !SUPERB_SANITIZED
namespace {
// Set by the test below on its own thread: every allocation there fails,
// as under a limit on address space.
thread_local bool g_allocations_fail = false;
}  // namespace

void* operator new(std::size_t size) {
    if (!g_allocations_fail)
        if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// GCC takes these for the library's own and warns that free does not match
// them; they are the pair of the new above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using namespace std::chrono_literals;

// A meter starts where a steady clock has long been running, as a real one
// has (since the machine's boot): a rate taken from the clock's epoch would
// show.
const superb::Clock::time_point kStart = superb::Clock::time_point{} + 1000h;

TEST(MeterText, SaysShareRateAndTimeLeft) {
    struct Case {
        std::uint64_t done, total;
        double seconds;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {1234567890, 4294967296, 1.52, "28,7%, 812,2 mln linii/s, zostalo 0:04"},
        {500,        1000,       1.0,  "50,0%, 500,0 linii/s, zostalo 0:01"},
        {2000000,    100000000,  2.0,  "2,0%, 1,0 mln linii/s, zostalo 1:38"},
        {1000,       4294967296, 1.0,  "0,0%, 1,0 tys. linii/s, zostalo 1193:02:46"},
        {4294967296, 4294967296, 2.0,  "100,0%, 2,1 mld linii/s, zostalo 0:00"},
        // An hour left and a second less: hours appear from the hour on.
        {1000,       3601000,    1.0,  "0,0%, 1,0 tys. linii/s, zostalo 1:00:00"},
        {1000,       3600000,    1.0,  "0,0%, 1,0 tys. linii/s, zostalo 59:59"},
        // A tie rounds to the even tenth, as printf's "%.1f" does.
        {1,          400,        1.0,  "0,2%, 1,0 linii/s, zostalo 6:39"},
        {3,          400,        1.0,  "0,8%, 3,0 linii/s, zostalo 2:12"},
        // Nothing done yet: no rate, and no time left to tell.
        {0,          10,         1.0,  "0,0%, 0,0 linii/s, zostalo ?"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(superb::meter_text(c.done, c.total, static_cast<double>(c.done) / c.seconds, 200), c.text);
}

TEST(MeterText, NarrowerRoomLeavesOutTheRateThenTheTimeLeftThenEverything) {
    const std::string full = "28,7%, 812,2 mln linii/s, zostalo 0:04";
    const std::string no_rate = "28,7%, zostalo 0:04";
    struct Case {
        std::size_t room;
        std::string text;
    };
    // clang-format off
    const Case cases[] = {
        {200, full},       {full.size(), full},       {full.size() - 1, no_rate},
        {no_rate.size(), no_rate},                    {no_rate.size() - 1, "28,7%"},
        {5, "28,7%"},      {4, ""},                   {0, ""},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(superb::meter_text(1234567890, 4294967296, 812215717.1, c.room), c.text)
            << "room " << c.room;
}

std::string drain(int fd) {
    std::string text;
    char chunk[4096];
    for (long n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

struct Screen {
    int fds[2];
    Screen() {
        EXPECT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
    ~Screen() {
        close(fds[0]);
        close(fds[1]);
    }
    std::string take() { return drain(fds[0]); }
};

TEST(ProgressMeter, SilentForTheFirstSecondThenRedrawnInPlaceAtMostFourTimesASecondThenErased) {
    Screen screen;
    const superb::Clock::time_point t0 = kStart;
    superb::ProgressMeter meter = superb::start_meter(screen.fds[1], 1000, t0);
    superb::update_meter(meter, t0 + 999ms, 100);
    EXPECT_EQ(screen.take(), "");

    // Back to the row's start, the line, and the rest of the row erased.
    superb::update_meter(meter, t0 + 1000ms, 100);
    EXPECT_EQ(screen.take(), "\r10,0%, 100,0 linii/s, zostalo 0:09\x1b[K");
    superb::update_meter(meter, t0 + 1249ms, 120);
    EXPECT_EQ(screen.take(), "");
    superb::update_meter(meter, t0 + 1250ms, 125);
    EXPECT_EQ(screen.take(), "\r12,5%, 100,0 linii/s, zostalo 0:09\x1b[K");

    superb::clear_meter(meter);
    EXPECT_EQ(screen.take(), "\r\x1b[K");
    superb::clear_meter(meter);
    EXPECT_EQ(screen.take(), "");
}

#if !SUPERB_SANITIZED
// A walk has all its memory before its first line; the status line's text
// takes more at each redraw. Where there is none, the redraw is left out
// and nothing is thrown into the walk, which would end it midway.
TEST(ProgressMeter, WithoutMemoryTheLineIsNotRedrawnAndNothingIsThrown) {
    Screen screen;
    const superb::Clock::time_point t0 = kStart;
    superb::ProgressMeter meter = superb::start_meter(screen.fds[1], 1000, t0);
    superb::update_meter(meter, t0 + 1s, 100);
    const std::string drawn = screen.take();
    ASSERT_NE(drawn, "");

    g_allocations_fail = true;
    bool thrown = false;
    try {
        superb::update_meter(meter, t0 + 2s, 200);
        superb::clear_meter(meter);
    } catch (...) {
        thrown = true;
    }
    g_allocations_fail = false;
    EXPECT_FALSE(thrown);
    // The erase at the end may need no memory; a redraw does.
    EXPECT_EQ(screen.take().find('%'), std::string::npos);
    // Memory back: the next walk's line is drawn again.
    meter = superb::start_meter(screen.fds[1], 1000, t0);
    superb::update_meter(meter, t0 + 1s, 100);
    EXPECT_EQ(screen.take(), drawn);
}
#endif

TEST(ProgressMeter, EndingTheLineKeepsItAndMovesToTheNextLine) {
    Screen screen;
    const superb::Clock::time_point t0 = kStart;
    superb::ProgressMeter meter = superb::start_meter(screen.fds[1], 1000, t0);
    superb::end_meter_line(meter);  // never drawn: nothing to end
    EXPECT_EQ(screen.take(), "");
    superb::update_meter(meter, t0 + 2s, 10);
    superb::end_meter_line(meter);
    // Past whatever the terminal echoed at the cursor (a ^C).
    EXPECT_EQ(screen.take(), "\r1,0%, 5,0 linii/s, zostalo 3:18\x1b[K\n");
}

// Draws every kMeterPeriod from `from` to `to` at `per_second` values a
// second, starting from `done`; returns the values done at the end.
std::uint64_t run_at(superb::ProgressMeter& meter, superb::Clock::time_point from,
                     superb::Clock::time_point to, double per_second, std::uint64_t done) {
    for (auto t = from; t <= to; t += superb::kMeterPeriod) {
        superb::update_meter(meter, t, done);
        done += static_cast<std::uint64_t>(per_second * 0.25);
    }
    return done;
}

TEST(ProgressMeter, RateFollowsTheLastSeconds) {
    Screen screen;
    const superb::Clock::time_point t0 = kStart;
    superb::ProgressMeter meter = superb::start_meter(screen.fds[1], 1'000'000'000, t0);
    superb::update_meter(meter, t0 + 1s, 1000);
    EXPECT_DOUBLE_EQ(meter.rate, 1000);  // the first drawing: the rate so far
    std::uint64_t done = run_at(meter, t0 + 1250ms, t0 + 75s, 1000, 1250);
    EXPECT_NEAR(meter.rate, 1000, 1);

    // Ten times slower: smoothed at first, within 2% of the new rate after
    // four time constants, whatever the average since the start.
    done = run_at(meter, t0 + 75250ms, t0 + 75250ms, 100, done);
    EXPECT_GT(meter.rate, 800);
    run_at(meter, t0 + 75500ms, t0 + 83500ms, 100, done);
    EXPECT_NEAR(meter.rate, 100, 900 * 0.02);
    EXPECT_EQ(screen.take().find('\n'), std::string::npos);
}

// What the terminal on pty has received: everything written to it so far,
// read up to a mark written after it (a minute at most, against a hang).
std::string take_screen(const PseudoTerminal& pty) {
    static constexpr char kMark[] = "\x01mark\x01";
    EXPECT_EQ(write(pty.terminal, kMark, sizeof kMark - 1), static_cast<long>(sizeof kMark - 1));
    std::string screen;
    char chunk[4096];
    for (pollfd p{pty.master, POLLIN, 0};
         screen.find(kMark) == std::string::npos && poll(&p, 1, 60'000) > 0;) {
        const long n = read(pty.master, chunk, sizeof chunk);
        if (n <= 0) break;
        screen.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t mark = screen.find(kMark);
    EXPECT_NE(mark, std::string::npos) << "the mark never came";
    return mark == std::string::npos ? screen : screen.erase(mark, sizeof kMark - 1);
}

void resize(const PseudoTerminal& pty, unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
}

TEST(ProgressMeter, NeverAsWideAsTheTerminalAndFollowsAResize) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    const superb::Clock::time_point t0 = kStart;
    // A thousand values a second of a million.
    superb::ProgressMeter meter = superb::start_meter(pty.terminal, 1'000'000, t0);
    resize(pty, 120);
    superb::update_meter(meter, t0 + 1s, 1000);
    // The full form is 37 characters: one column more than it holds it,
    // a terminal exactly as wide does not, as its last column may wrap.
    resize(pty, 38);
    superb::update_meter(meter, t0 + 1250ms, 1250);
    resize(pty, 37);
    superb::update_meter(meter, t0 + 1500ms, 1500);
    resize(pty, 30);
    superb::update_meter(meter, t0 + 1750ms, 1750);
    resize(pty, 3);
    superb::update_meter(meter, t0 + 2000ms, 2000);
    resize(pty, 24);
    superb::update_meter(meter, t0 + 2250ms, 2250);
    superb::clear_meter(meter);
    const std::string screen = take_screen(pty);
    // At 30 columns the rate is left out; at 3 nothing fits, and the erase
    // takes the line; at 24 the share and the time left are back.
    EXPECT_EQ(screen,
              "\r0,1%, 1,0 tys. linii/s, zostalo 16:39\x1b[K"
              "\r0,1%, 1,0 tys. linii/s, zostalo 16:39\x1b[K"
              "\r0,1%, zostalo 16:39\x1b[K"
              "\r0,2%, zostalo 16:38\x1b[K"
              "\r\x1b[K"
              "\r0,2%, zostalo 16:38\x1b[K"
              "\r\x1b[K");
}

// A meter on a terminal of its own that has drawn its line once.
class DrawnMeter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(pty.terminal, 0);
        meter = superb::start_meter(pty.terminal, 1000, t0);
        superb::update_meter(meter, t0 + 1s, 100);
        ASSERT_NE(take_screen(pty), "");
    }
    PseudoTerminal pty;
    const superb::Clock::time_point t0 = kStart;
    superb::ProgressMeter meter;
};

// A terminal that has gone away (its master closed: hung up) fails every
// write with EIO; the meter draws there no more for the rest of the walk.
TEST_F(DrawnMeter, ATerminalThatHasGoneAwayIsDrawnOnNoMore) {
    close(pty.master);
    pty.master = -1;
    superb::update_meter(meter, t0 + 1250ms, 200);  // fails
    EXPECT_EQ(meter.fd, -1);
    // Were it still tried, the next drawings would land in what the
    // descriptor is now.
    Screen screen;
    ASSERT_EQ(dup2(screen.fds[1], pty.terminal), pty.terminal);
    superb::update_meter(meter, t0 + 1500ms, 300);
    superb::update_meter(meter, t0 + 1750ms, 400);
    superb::clear_meter(meter);
    EXPECT_EQ(screen.take(), "");
}

TEST(ProgressMeter, NoneWithoutATerminal) {
    // Standard error is where a meter draws, and the person's screen: the
    // meter a walk without one gets must leave it alone, and never think
    // it has a line there to cover.
    Screen screen;
    const int saved_stderr = dup(2);
    ASSERT_GE(saved_stderr, 0);
    ASSERT_EQ(dup2(screen.fds[1], 2), 2);
    superb::ProgressMeter meter;  // what a walk without a meter gets
    superb::update_meter(meter, superb::Clock::now() + 10s, 1);
    const bool drawn = meter.drawn;
    superb::end_meter_line(meter);
    superb::clear_meter(meter);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(screen.take(), "");
}

}  // namespace
