#pragma once

#include <cstddef>
#include <string_view>

// Everything that differs between the systems the program is built for.
namespace superb {

// Standard output is in binary mode on Windows (prepare_output): the
// program writes the CR itself, the same bytes into a console, pipe or file.
// A Windows console takes ECMA-48's erase (ESC [ J) only in a mode the
// program would have to set on its shell's console.
#ifdef _WIN32
inline constexpr char kNewline[] = "\r\n";
inline constexpr bool kTerminalErases = false;
#else
inline constexpr char kNewline[] = "\n";
inline constexpr bool kTerminalErases = true;
#endif

// A person reading (terminal), a place that takes bytes as fast as they
// come (file, device), or a reader that may own the terminal itself: a
// socket; a pipe or FIFO (on Linux); other, anything not known, Windows'
// pipes included. A packet pipe (Linux's O_DIRECT) makes each write of at
// most kPipeAtomicBytes a packet that takes a page, however short.
enum class StreamKind { terminal, file, device, socket, pipe, packet_pipe, other };
StreamKind stream_kind(int fd);
inline bool is_terminal(int fd) { return stream_kind(fd) == StreamKind::terminal; }

// CPUs this process may run on: its affinity, so that `taskset -c 0` means one.
unsigned usable_cpus();

// Makes fd ready to take the program's bytes unchanged.
void prepare_output(int fd);

// Asks for a pipe on fd of kPipeBytes, unless larger already; a refusal
// only costs speed.
void enlarge_pipe(int fd);

// The size of the pipe or FIFO on fd, a packet pipe's included; 0 where fd
// is not one, or on Windows, where a pipe's free room cannot be counted.
std::size_t pipe_size(int fd);

// The most bytes a write into a Linux pipe is sure to put there whole
// (PIPE_BUF).
inline constexpr std::size_t kPipeAtomicBytes = 4096;

// Bytes written to the pipe on fd and not yet read, or kUnknownBytes.
inline constexpr std::size_t kUnknownBytes = ~std::size_t{0};
std::size_t pipe_unread(int fd);

// Whether fd takes bytes now: not a terminal stopped by Ctrl-S. One gone
// away does, for the write to tell; yes where it cannot be asked (Windows).
bool writable_now(int fd);

// The most bytes of one write that the socket on fd takes whole or not at
// all, within kSocketPieceBytes (TCP may take part of any write).
std::size_t socket_piece_bytes(int fd);

// A pipe holds its bytes in whole pages.
std::size_t page_bytes();

// One write call: the number of bytes written, or -1 with errno set.
long write_some(int fd, const char* data, std::size_t size);
// One that never waits, whatever fd's flags (which belong to
// whoever shares the descriptor): -1 with EAGAIN when fd is full, and with
// EOPNOTSUPP where the system cannot write so to fd.
long write_without_waiting(int fd, const char* data, std::size_t size);

// Writes all of data, waiting while a non-blocking fd is full unless told
// to give up (EAGAIN then). Returns 0, or the errno of the call that failed.
enum class WhenFull { wait, give_up };
int write_fully(int fd, std::string_view data, WhenFull when_full = WhenFull::wait);

// On Windows a file is put in binary mode, where the bytes read match the
// offset moved, for give_back. The answers read the same: the extraction
// takes CR for white space, and stops at a Ctrl-Z as at the end.
void prepare_input(int fd);

// One read call: the number of bytes read, 0 at the end, or -1 with errno set.
long read_some(int fd, char* data, std::size_t size);
// Seeks fd back over `unused`, its last bytes read, for its next reader;
// false where fd cannot be sought (a pipe, a terminal).
bool give_back(int fd, std::string_view unused);

// Whether errno says fd is non-blocking and not ready: another process
// sharing the descriptor may have set O_NONBLOCK, which is its to set.
bool would_block(int error);

// Sleeps until fd can be read (written) or has failed or hung up, for the
// next call to tell; false where the system cannot wait on a descriptor.
bool wait_readable(int fd);
bool wait_writable(int fd);

// Columns of the terminal on fd now, or 0 where it cannot be told.
unsigned terminal_width(int fd);
// False while this process is a background job on the terminal on fd,
// whose screen is then the shell's.
bool in_foreground(int fd);

// From now on, threads that std::thread starts get a stack of about
// stack_bytes rather than the default, which follows the stack limit (8 MiB
// of address space, which a limit on it may lack; or as little as 16 KiB).
void set_thread_stack_bytes(std::size_t stack_bytes);

// On Windows, in a console made for this program alone, waits for Enter,
// read from the console itself, so that the window stays open.
void pause_if_console_is_ours();

}  // namespace superb
