#include "progress_meter.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

using namespace std::chrono_literals;

TEST(MeterText, SaysDoneTotalShareRateBytesAndTimeLeft) {
    struct Case {
        std::uint64_t done, total;
        double seconds;
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {1234567890, 4294967296, 1.52, 61728394500,
         "1234567890 z 4294967296 (28,7%), 812,2 mln linii/s, 61,7 GB, zostalo 0:04"},
        {500, 1000, 1.0, 999, "500 z 1000 (50,0%), 500,0 linii/s, 999,0 B, zostalo 0:01"},
        {2000000, 100000000, 2.0, 83000000,
         "2000000 z 100000000 (2,0%), 1,0 mln linii/s, 83,0 MB, zostalo 1:38"},
        {1000, 4294967296, 1.0, 45000, "1000 z 4294967296 (0,0%), 1,0 tys. linii/s, 45,0 kB, zostalo 1193:02:46"},
        {0, 10, 1.0, 0, "0 z 10 (0,0%), 0,0 linii/s, 0,0 B, zostalo ?"},
    };
    for (const Case& c : cases) EXPECT_EQ(superb::meter_text(c.done, c.total, c.seconds, c.bytes), c.text);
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
    const superb::Clock::time_point t0{};
    superb::ProgressMeter meter = superb::start_meter(screen.fds[1], 1000, t0);
    superb::update_meter(meter, t0 + 999ms, 100, 4000);
    EXPECT_EQ(screen.take(), "");

    superb::update_meter(meter, t0 + 1000ms, 100, 40000);
    EXPECT_EQ(screen.take(), "\r100 z 1000 (10,0%), 100,0 linii/s, 40,0 kB, zostalo 0:09");
    superb::update_meter(meter, t0 + 1249ms, 120, 4800);
    EXPECT_EQ(screen.take(), "");
    // A shorter line covers the longer one's tail with blanks.
    superb::update_meter(meter, t0 + 1250ms, 999, 9000);
    EXPECT_EQ(screen.take(), "\r999 z 1000 (99,9%), 799,2 linii/s, 9,0 kB, zostalo 0:00 ");

    superb::clear_meter(meter);
    EXPECT_EQ(screen.take(), "\r" + std::string(56, ' ') + "\r");
    superb::clear_meter(meter);
    EXPECT_EQ(screen.take(), "");
}

TEST(ProgressMeter, EndingTheLineKeepsItAndMovesToTheNextLine) {
    Screen screen;
    const superb::Clock::time_point t0{};
    superb::ProgressMeter meter = superb::start_meter(screen.fds[1], 1000, t0);
    superb::end_meter_line(meter);  // never drawn: nothing to end
    EXPECT_EQ(screen.take(), "");
    superb::update_meter(meter, t0 + 2s, 10, 400);
    superb::end_meter_line(meter);
    EXPECT_EQ(screen.take(), "\r10 z 1000 (1,0%), 5,0 linii/s, 400,0 B, zostalo 3:18\n");
}

TEST(ProgressMeter, NoneWithoutATerminal) {
    superb::ProgressMeter meter;  // what a walk without a meter gets
    superb::update_meter(meter, superb::Clock::now() + 10s, 1, 1);
    superb::clear_meter(meter);
    superb::end_meter_line(meter);
    EXPECT_EQ(meter.drawn, 0u);
}

}  // namespace
