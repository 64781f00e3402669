// The bulletin file, outfile followed by ".ASC", and its ANSI rendition.
#ifndef VOSTREL_BULLETIN_BULLETIN_WRITER_H_
#define VOSTREL_BULLETIN_BULLETIN_WRITER_H_

#include <string>
#include <vector>

#include "host/file.h"

enum class BulletinFileResult { kWritten, kNotOpened, kNotWritten };

// Puts `text` in the place of the bulletin file `path` as the sysop keeps it
// (through links, beside and renamed, or in place), holding the file's
// deny-all share meanwhile. On failure the old file is as it was (in place,
// a failed write can leave it short), and errno tells why. With `old_file`,
// a bulletin renamed into place leaves the old file open there (not open
// when there was none to keep, or the text went in place) for the caller to
// close, and its blocks are freed then rather than here.
BulletinFileResult replace_bulletin_file(const std::string& path, const std::string& text,
                                         host::File* old_file = nullptr);

// Runs msg2ans, found on PATH or beside the program, with `options`, then
// `in` and `out`, as an argument vector (no shell), and waits for it: its
// exit status, or below 0 when it could not be run or did not end normally.
int run_converter(const std::vector<std::string>& options, const std::string& in,
                  const std::string& out);
// The same started without waiting: the converter's process id, or below 0
// when it could not be started; host::wait_program gives its status.
long start_converter(const std::vector<std::string>& options, const std::string& in,
                     const std::string& out);

// Writes the bulletin from the title values and the leader list, then has
// msg2ans make outfile followed by ".ANS", and outfile followed by ".MON" and
// ".HTM" where such a file already lies beside it. False when the bulletin or
// one of these renditions was not written (the console shows the same text
// either way; the run's exit code tells).
bool write_bulletin();

#endif  // VOSTREL_BULLETIN_BULLETIN_WRITER_H_
