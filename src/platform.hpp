#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

// Everything that differs between the systems the program is built for.
namespace superb {

// A Windows console expects CR LF; standard output is put in binary mode
// (see prepare_output) so that the program writes the CR itself, the same
// bytes whether the output is a console, a pipe or a file.
#ifdef _WIN32
inline constexpr char kNewline[] = "\r\n";
#else
inline constexpr char kNewline[] = "\n";
#endif

// Whether a terminal takes ECMA-48's erase (ESC [ J). A Windows console
// takes it only in a mode that the program would have to set on the console
// it shares with its shell: there a line is covered with blanks alone.
#ifdef _WIN32
inline constexpr bool kTerminalErases = false;
#else
inline constexpr bool kTerminalErases = true;
#endif

// What a standard stream is connected to, as far as the program cares: a
// person reading (terminal), a place that takes bytes as fast as they come
// (file, device such as the null device), or a reader that may own the
// terminal itself (socket; pipe, FIFO or anything not known: other).
enum class StreamKind { terminal, file, device, socket, other };

StreamKind stream_kind(int fd);

inline bool is_terminal(int fd) { return stream_kind(fd) == StreamKind::terminal; }

// CPUs this process may run on: its affinity, not the machine's count, so
// that `taskset -c 0` means one; the C++ library's count where it cannot
// be told.
unsigned usable_cpus();

// Makes fd ready to take the program's bytes unchanged.
void prepare_output(int fd);

// Asks for a pipe on fd of kPipeBytes, so that its reader takes more per
// wake-up; a pipe that is larger already is left so. Refusals are ignored:
// this only tunes speed.
void enlarge_pipe(int fd);

// The size of the pipe on fd, or 0 where fd is not a pipe or the system
// cannot tell how much it holds (or, for a packet pipe, how many writes).
std::size_t pipe_size(int fd);

// Whether fd is a packet pipe (Linux's O_DIRECT): each write of at most
// PIPE_BUF bytes is a packet of its own, which takes a page of the pipe
// whole or not at all, however short.
bool is_packet_pipe(int fd);

// The most bytes a write into a pipe is sure to put there whole: PIPE_BUF.
#ifdef PIPE_BUF
inline constexpr std::size_t kPipeAtomicBytes = PIPE_BUF;
#else
inline constexpr std::size_t kPipeAtomicBytes = 512;  // POSIX's least
#endif

// Bytes written to the pipe on fd and not yet read, or kUnknownBytes.
inline constexpr std::size_t kUnknownBytes = ~std::size_t{0};
std::size_t pipe_unread(int fd);

// Whether fd takes bytes now, asked without waiting: a terminal whose output
// is stopped (Ctrl-S) does not, and a write there would wait for Ctrl-Q. One
// that has gone away does, for the write to tell. Yes where it cannot be
// asked (a Windows console).
bool writable_now(int fd);

// The most bytes of one write that the socket on fd takes whole or not at
// all, within kSocketPieceBytes: a Unix stream socket queues a write in
// pieces of half its send buffer; any other socket, kSocketPieceBytes,
// though TCP may take part of a write.
std::size_t socket_piece_bytes(int fd);

// Bytes of a page of memory: a pipe holds its bytes in whole pages, and
// takes one page at least when wait_writable says it is ready.
std::size_t page_bytes();

// One write call: the number of bytes written, or -1 with errno set.
long write_some(int fd, const char* data, std::size_t size);

// One write call that never waits, whatever fd's flags (which belong to
// whoever shares the descriptor): what fd takes now, or -1 with EAGAIN.
// -1 with EOPNOTSUPP where the system cannot write so to fd (an older
// Linux for a pipe, any Linux for a terminal, Windows).
long write_without_waiting(int fd, const char* data, std::size_t size);

// Writes all of data to fd, however many calls that takes, waiting while a
// non-blocking fd is full unless told not to (the write then fails with
// EAGAIN). Returns 0, or the errno of the call that failed.
enum class WhenFull { wait, give_up };
int write_fully(int fd, std::string_view data, WhenFull when_full = WhenFull::wait);

// Makes fd ready to be read by read_some and given back to by give_back.
// On Windows a file is put in binary mode: its text mode turns CR LF into
// LF, so the bytes read would be fewer than the offset moved and give_back
// could not find its way back. The extraction takes CR for white space as
// it takes LF, and stops at a Ctrl-Z (no longer the end of a text file) as
// at the end, since a Ctrl-Z neither is white space nor starts a number: so
// the answers read the same.
void prepare_input(int fd);

// One read call: the number of bytes read, 0 at the end, or -1 with errno
// set. Windows' text mode (a pipe, a console) turns CR LF into LF on the
// way, as C's stdin does.
long read_some(int fd, char* data, std::size_t size);

// Returns `unused`, the last bytes read from fd, to the input for its next
// reader: a descriptor that can be sought (a file) is moved back over them.
// False where it cannot (a pipe, a terminal): they are then gone from it.
bool give_back(int fd, std::string_view unused);

// Whether errno says that fd is non-blocking and not ready: another process
// sharing the descriptor may have set O_NONBLOCK, which is its to set.
bool would_block(int error);

// Sleeps until fd can be read (or written) without blocking, or has failed
// or hung up, so that the next call says which. False where the system
// cannot wait for a descriptor: the caller then treats "not ready" as an
// error. The descriptor's flags are left as they are.
bool wait_readable(int fd);
bool wait_writable(int fd);

// Columns of the terminal on fd now (a resize counts from the next call), or
// 0 where it cannot be told.
unsigned terminal_width(int fd);

// Whether this process may draw on the terminal on fd: false while it is a
// background job there (after Ctrl-Z and bg), when the shell and the person
// own the screen. True where there is no job control.
bool in_foreground(int fd);

// From now on, threads that std::thread starts get a stack of about
// stack_bytes rather than the system's default, which follows the stack
// limit (8 MiB of address space, which a limit on it may lack; or as
// little as 16 KiB). Where the system cannot be told, its default stays.
void set_thread_stack_bytes(std::size_t stack_bytes);

// On Windows, when the console was made for this program alone, asks on the console for Enter and
// waits for it, reading the console itself so that an input that has ended
// or failed does not skip the wait. Elsewhere nothing.
void pause_if_console_is_ours();

}  // namespace superb
