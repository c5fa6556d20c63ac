#include "input.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <istream>
#include <locale>
#include <string>
#include <thread>

namespace {

// A file holding `text`, read from its start.
struct File {
    std::FILE* file = std::tmpfile();
    explicit File(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), file);
        // Rewinding also flushes stdio's buffer, so the text is in the file before anything reads
        // it through the bare descriptor.
        std::rewind(file);
    }
    ~File() { std::fclose(file); }
    int fd() const { return fileno(file); }
    long offset() const { return static_cast<long>(lseek(fd(), 0, SEEK_CUR)); }
    // Reads from the descriptor's current offset, which is where pubsync() left it, and moves that
    // offset to the end.
    std::string rest() const {
        std::string text;
        char chunk[4096];
        for (long n; (n = read(fd(), chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
        return text;
    }
};

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close_writer();
        close(fds[0]);
    }
    void write_text(const std::string& text) {
        ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<long>(text.size()));
    }
    // Setting -1 makes a second call harmless: the destructor calls this again after a test has
    // closed the writer.
    void close_writer() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

struct Reader {
    // Declared before the stream, so it is constructed first and destroyed last.
    superb::InputBuffer buffer;
    std::istream in{&buffer};
    explicit Reader(int fd) : buffer(fd) { in.imbue(std::locale::classic()); }
};

TEST(InputBuffer, GivesAFileBackWhatTheExtractionLeftUnread) {
    // Far more than one read: the reads take ahead of the extraction, and
    // the bounds are near the end of what they took.
    const std::string blanks(superb::kInputBufferBytes - 10, ' ');
    File file(blanks + "12 -34 and the rest\n" + std::string(5000, 'r'));
    Reader reader(file.fd());
    int first = 0, second = 0;
    reader.in >> first >> second;
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, -34);
    EXPECT_GT(file.offset(), static_cast<long>(blanks.size() + 6)) << "nothing was read ahead";
    EXPECT_EQ(reader.buffer.pubsync(), 0);
    // "12 -34" is 6 bytes, so the offset must return to the space just after it.
    EXPECT_EQ(file.offset(), static_cast<long>(blanks.size() + 6));
    // This program reads on from where the next reader would.
    std::string word;
    reader.in >> word;
    EXPECT_EQ(word, "and");
    EXPECT_EQ(reader.buffer.pubsync(), 0);
    EXPECT_EQ(file.rest(), " the rest\n" + std::string(5000, 'r'));
}

TEST(InputBuffer, KeepsWhatAPipeCannotTakeBack) {
    Pipe pipe;
    pipe.write_text("7 8 9\n");
    pipe.close_writer();
    Reader reader(pipe.fds[0]);
    int value = 0;
    reader.in >> value;
    EXPECT_EQ(value, 7);
    // Called on the buffer rather than the stream, so the failure sets no state bit in `in` and
    // the extractions below can go on.
    EXPECT_EQ(reader.buffer.pubsync(), -1);
    // Nothing lost: the program itself still reads the rest.
    int second = 0, third = 0;
    reader.in >> second >> third;
    EXPECT_EQ(second, 8);
    EXPECT_EQ(third, 9);
    EXPECT_EQ(reader.buffer.error(), 0);
}

// Waits until thread `tid` of this process sleeps in poll with nothing
// left to read on fd: a reader that spins on EAGAIN never does. A minute
// is only a ceiling.
bool await_poll(pid_t tid, int fd) {
    const std::string wchan = "/proc/self/task/" + std::to_string(tid) + "/wchan";
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         std::chrono::steady_clock::now() < until;) {
        std::ifstream file(wchan);
        std::string where;
        int unread = -1;
        if (ioctl(fd, FIONREAD, &unread) == 0 && unread == 0 && std::getline(file, where) &&
            where.find("poll") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(InputBuffer, WaitsOnANonBlockingPipeForAnswersThatComeLate) {
    Pipe pipe;
    ASSERT_EQ(fcntl(pipe.fds[0], F_SETFL, fcntl(pipe.fds[0], F_GETFL) | O_NONBLOCK), 0);
    // Each piece is sent once the reader waits for it.
    const pid_t reading_thread = gettid();
    bool waited = true;
    std::thread writer([&] {
        waited = await_poll(reading_thread, pipe.fds[0]);
        pipe.write_text("4");
        waited = await_poll(reading_thread, pipe.fds[0]) && waited;
        pipe.write_text("2\n");
        pipe.close_writer();
    });
    Reader reader(pipe.fds[0]);
    int value = 0;
    reader.in >> value;
    writer.join();
    EXPECT_TRUE(waited) << "the reader never slept in poll";
    EXPECT_EQ(value, 42);
    EXPECT_EQ(reader.buffer.error(), 0);
    // The descriptor's flags are its owner's: still non-blocking.
    EXPECT_NE(fcntl(pipe.fds[0], F_GETFL) & O_NONBLOCK, 0);
}

TEST(InputBuffer, TellsAReadErrorFromTheEnd) {
    struct Case {
        const char* what;
        int fd;
        int error;
    };
    Pipe ended;
    ended.close_writer();
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    // Duplicated after the directory is opened, so that open cannot reuse the number once it is
    // closed.
    int closed = dup(0);
    close(closed);
    const Case cases[] = {
        {"a pipe whose writer is gone", ended.fds[0], 0},
        {"a directory", directory, EISDIR},
        {"a closed descriptor", closed, EBADF},
    };
    for (const Case& c : cases) {
        Reader reader(c.fd);
        // Input ending before any character leaves the value untouched, whereas a failed parse
        // would store 0.
        int value = 5;
        reader.in >> value;
        EXPECT_TRUE(reader.in.fail()) << c.what;
        EXPECT_EQ(value, 5) << c.what << ": no number was there to take";
        EXPECT_EQ(reader.buffer.error(), c.error) << c.what;
    }
    close(directory);
}

}  // namespace
