// Reading and rewriting whole files safely. A read opens without waiting
// (a FIFO never blocks it), checks on the open descriptor that it is a
// regular file and that its size is in range before reading anything. A
// rewrite goes through "<name>.tmp", created new (whatever was left at that
// name is removed first; a link there is never followed, a FIFO never waited
// on): every write, the flush to disk and the close are checked, then the
// temporary file is renamed over the old one; on any failure the temporary
// file is removed, the old file is untouched, and the failure is logged to
// the error stream. An append (a file that grows a line at a time) lands
// whole or is cut back off. The platform calls sit behind the os_ seam
// (common/os.h: a POSIX and a Win32 side); on Windows paths are UTF-8 and a
// device name (CON, NUL, COM1, \\.\ paths) is refused as a FIFO is.
//
// A leaf library: no dependencies, usable by the machine, the shell, hd/,
// amiga/ and the tools. It does not lock files or guard against two
// processes rewriting the same file at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum FileStatus {
    FILE_OK = 0,
    FILE_MISSING,       // could not be opened (absent, no permission)
    FILE_NOT_REGULAR,   // a FIFO, device, folder or socket
    FILE_BAD_SIZE,      // below the minimum or above the maximum
    FILE_READ_FAILED,   // a read error, or the file changed while read
};

// What a status says about a file, to follow its name: "is not a regular
// file", "cannot be opened", ...
const char* file_status_text(int status);

// The status a read of at most max bytes would get now (the file is opened
// and closed, never read); for wording a message before a file is replaced.
int file_probe(const char* path, uint64_t max);

// Reads a regular file of min..max bytes into a new malloc buffer with one
// zero byte after the data (so text can be parsed in place). Returns
// FILE_OK and sets *data and *size, or another status and leaves them.
int file_read_all(const char* path, uint64_t min, uint64_t max, uint8_t** data, uint64_t* size);

// Opens a regular file of at most max bytes as a read stream (for line
// parsers); null on failure with *status set when status is not null.
FILE* file_open_read(const char* path, uint64_t max, int* status);

// Writes the file through fill, which gets the temporary file's stream and
// returns nonzero when it wrote everything. 1 when path now holds exactly
// what fill wrote; 0 when anything failed and path is as it was.
typedef int (*FileFill)(FILE* f, void* ctx);
int file_replace(const char* path, FileFill fill, void* ctx);
// file_replace that calls ready once the temporary file is complete and on
// the disk, just before the rename; ready returning 0 abandons the save
// (path is kept). For work that must only happen when the new file is sure
// to be whole, such as moving older copies along.
typedef int (*FileReady)(void* ctx);
int file_replace_then(const char* path, FileFill fill, void* ctx, FileReady ready, void* ready_ctx);
// file_replace with a block of bytes.
int file_replace_bytes(const char* path, const void* data, size_t size);
// The cause (an errno value) of this thread's last file_replace that
// failed, for a message that names it; 0 before any failure.
int file_replace_error(void);

// 1 when this program can make a file in the folder dir (ending in a
// separator or not): a file is created there and removed again, under a
// name no other process or call uses at the same time. 0 with *err
// (an errno value) when not: dir is missing, not a folder, read-only, full,
// or its path is too long.
int file_dir_writable(const char* dir, int* err);

// Moves the file from over to (replacing it) in one step, and removes a
// file: 1 when done (a file already gone counts as removed), 0 when not,
// with the cause logged. On Windows a file another program holds for a
// moment (a virus scanner, the search indexer) is tried again, as the
// rename that ends a rewrite is.
int file_move(const char* from, const char* to);
int file_remove(const char* path);

// Appends size bytes (one or more whole lines) to the end of a regular file,
// created when missing, whole or not at all: a failed write is cut back off,
// so the file ends with its last complete line. When the file does not end
// in a newline (a line cut by a kill), one is written first. Never through
// a link, never waiting on a FIFO. 1 when appended; failures are logged.
int file_append_line(const char* path, const void* data, size_t size);
