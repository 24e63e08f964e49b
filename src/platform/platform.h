// The few host services the simulator needs beneath the shell: whether a
// stream is a terminal, how much physical memory there is, the interrupt
// key, file status, and ending the process at once. One implementation
// for POSIX hosts (platform_posix.cpp) and one for Windows
// (platform_win32.cpp); each file builds only on its own host. Nothing
// here includes anything above it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Whether `f` is connected to a terminal (a console window on Windows).
bool stream_is_terminal(std::FILE* f);

// The host's physical memory in bytes, or 0 when it cannot be found out.
std::size_t physical_memory_bytes();

// Makes `handler` the handler of the console's interrupt key (Ctrl-C; on
// Windows also Ctrl-Break). It is called with SIGINT, on whatever thread
// the host delivers the key on, and may install itself again; installing
// the same handler twice changes nothing.
void install_interrupt_handler(void (*handler)(int));

// Makes `handler` the handler of the signals that ask the process to end
// (SIGTERM and SIGHUP), with interrupted host reads and writes going on
// after it. A host without such signals does nothing.
void install_termination_handler(void (*handler)(int));

// What the simulator asks of a file it has open.
struct stream_status {
  bool known = false;         // false when the host could not tell
  bool is_directory = false;
  bool is_regular = false;    // a plain file, whose reads never wait
  std::int64_t modification_time = 0;  // seconds since 1970-01-01 UTC
};
stream_status status_of_stream(std::FILE* f);

// Writes the file `path` whole: `write` puts the contents on the stream
// it is given and says whether it could. A regular file, or a name that
// does not exist yet, is written to a new file beside it, which is renamed
// over it only once complete: a failure leaves what was there as it was,
// and removes only the new file. A symbolic link is followed to what it
// names, which is written (the link stays). Any other kind of file (a
// device, a FIFO) is written in place and never removed nor truncated; a
// FIFO is opened without waiting for a reader (none is a failure). A file
// that may not be written is not replaced either. Where no file can be
// made beside a regular file, it is written in place.
// Returns 0, or the host's error number for what failed.
int write_whole_file(const char* path, bool (*write)(std::FILE* to, void* context), void* context);

// Opens `name` for reading with `mode` only when it is a regular file:
// never a folder, a device or a pipe (which could be read for ever or
// block the open itself); null otherwise or when it cannot be opened.
std::FILE* open_regular_file_only(const char* name, const char* mode);

// Opens `name` for reading as a descriptor, in binary, not handed on to
// programs the process starts. With `without_waiting`, opening a FIFO
// does not wait for its writer (a host without FIFOs has nothing to wait
// for). -1, with errno set, when it cannot be opened.
int open_read_descriptor(const char* name, bool without_waiting);

// Creates a new file for writing, in binary, under `name_template`, whose
// last six characters, "XXXXXX", it replaces to make a name that no file
// has (as POSIX mkstemp does). The file has the permissions the host gives
// new files (on POSIX, 0666 less the umask). The descriptor, or -1.
int create_temporary_file(char* name_template);

// Renames the file `from` to `to`, replacing any file `to` there is.
bool rename_replacing(const char* from, const char* to);

// Whether `a` and `b` both exist and are one file, under two names or
// through a link.
bool same_existing_file(const char* a, const char* b);

// File names as the host writes them. The folder part of `path` is the
// text up to and including its last separator ('/'; on Windows also '\\',
// and the colon of a drive letter, as in "C:prog"); its length is 0 when
// the name has none. A name is absolute when it begins with a separator
// or, on Windows, with a drive letter: joined to a folder in front it
// would name something else.
std::size_t folder_part_length(const char* path);
bool path_is_absolute(const char* path);

// Forgets the end of input that `f` met, so that the next read asks the
// host again: a terminal goes on after its end-of-file key (Ctrl-D on
// POSIX; on Windows Ctrl-Z and Enter in the console, whose line ends
// with it: what the line holds after the Ctrl-Z is dropped).
void forget_end_of_input(std::FILE* f);

// Opens the null device on any of the standard descriptors 0 to 2 that is
// closed, so that no file the program opens later takes their place (a
// host without such descriptors does nothing).
void open_missing_standard_streams();

// Flushes `f` unless another thread holds it at this moment. A host
// without a way to tell leaves the stream alone.
void flush_stream_if_free(std::FILE* f);

// A stream, for reading in binary, of the `size` bytes at `bytes` (which
// must outlive it); null when it cannot be made.
std::FILE* open_bytes_for_reading(const void* bytes, std::size_t size);

// Streams over functions, for outputs and inputs that are not host files:
// every byte written to the first goes to `write`, which takes them all;
// the second reads from `read`, which puts up to `room` bytes at `bytes`
// and returns how many (0 at the end of the input). Null where the host
// cannot make such a stream (Windows).
using write_function = void (*)(void* context, const char* bytes, std::size_t size);
using read_function = std::size_t (*)(void* context, char* bytes, std::size_t room);
std::FILE* open_function_output(write_function write, void* context);
std::FILE* open_function_input(read_function read, void* context);

// Ends the process with `code` at once: no static destructors and no
// exit handlers, since another thread may still be using what they
// would destroy. Streams are not flushed here.
[[noreturn]] void end_process_at_once(int code);
