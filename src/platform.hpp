#pragma once

#include <cstddef>
#include <string_view>

// Declares everything that differs between the systems the program is built
// for.
namespace superb {

// Standard output is in binary mode on Windows (prepare_output): the
// program writes the CR itself, the same bytes into a console, pipe or file.
// A Windows console obeys the erase sequence ESC [ K only in a mode that
// the program would have to set on its shell's console.
#ifdef _WIN32
inline constexpr char kNewline[] = "\r\n";
inline constexpr bool kTerminalErases = false;
#else
inline constexpr char kNewline[] = "\n";
inline constexpr bool kTerminalErases = true;
#endif

// Says who takes the bytes on a descriptor: a person reading (terminal); a
// place that takes bytes as fast as they come (file, device); a reader at
// the other end of a byte stream, who may own the terminal (byte_stream: a
// pipe, a FIFO or a stream socket on Linux); a reader who takes a message a
// read, so that each write must be a line (messages: a pipe in packet mode,
// which is O_DIRECT on Linux, or a datagram or sequenced-packet socket); or
// anything not known (other), Windows' pipes included.
enum class StreamKind { terminal, file, device, byte_stream, messages, other };
StreamKind stream_kind(int fd);
inline bool is_terminal(int fd) { return stream_kind(fd) == StreamKind::terminal; }

// Makes fd ready to take the program's bytes unchanged.
void prepare_output(int fd);

// Asks for a pipe on fd of kPipeBytes, unless it is not a pipe or is larger
// already; a refusal only costs speed.
void enlarge_pipe(int fd);

// Makes one write call and returns the number of bytes written, or -1 with
// errno set.
long write_some(int fd, const char* data, std::size_t size);

// Writes all of data, waiting while a non-blocking fd is full. Returns 0,
// or the errno of the call that failed.
int write_fully(int fd, std::string_view data);

// Makes fd ready to be read. On Windows a disk file is put in binary mode,
// where the bytes read match the offset moved, for give_back. The answers
// read the same: the extraction takes CR for white space, and stops at a
// Ctrl-Z as at the end.
void prepare_input(int fd);

// Returns how many bytes a read of fd takes at a time: for a file on Linux
// its block up to 8 KiB, as the C library's streams take it, so that a file shared with
// the output ends as a program of those streams leaves it; elsewhere
// kInputBufferBytes, as on Windows, whose C library takes that much.
std::size_t input_block_bytes(int fd);

// Makes one read call and returns the number of bytes read, 0 at the end, or
// -1 with errno set.
long read_some(int fd, char* data, std::size_t size);
// Seeks fd back over `unused`, its last bytes read, for its next reader; it
// returns false where fd cannot be sought (a pipe, a terminal).
bool give_back(int fd, std::string_view unused);

// Tells whether fd and other are one open file, and so share one offset, as
// after `<>file >&0`. It is false for two opens of one file, each with its
// own offset.
bool share_offset(int fd, int other);

// Tells whether the errno `error` says that a non-blocking descriptor is not
// ready. Another process sharing the descriptor may have set O_NONBLOCK,
// which is its to set.
bool would_block(int error);

// Sleeps until fd can be read (written), has failed or hung up, or a
// signal was caught, for the next call to tell. They return false where
// they cannot wait, which is always on Windows.
bool wait_readable(int fd);
bool wait_writable(int fd);

// Tells whether fd is a terminal that can overprint a line in place: on
// Windows any console, elsewhere a terminal whose TERM is set and is not
// "dumb". Ninja decides where to draw its status line the same way.
bool can_overprint(int fd);

// Returns the columns of the terminal on fd now, or 0 where it cannot be told.
unsigned terminal_width(int fd);
// Returns false while this process is a background job on the terminal on
// fd, whose screen then belongs to the shell or to another job, and where
// the terminal has no job in front at all.
bool in_foreground(int fd);

// Waits for Enter on Windows, in a console made for this program alone, so
// that the window stays open; the key is read from the console itself.
void pause_if_console_is_ours();

}  // namespace superb
