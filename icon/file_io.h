// Whole-file reading and writing that never loses a file. The steps and every message are here;
// the operating system's own calls are in icon/platform/, one file per system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "icon/icon_types.h"

namespace veskaro {

// The name that stands for standard input as a source and standard output as an output.
inline constexpr std::string_view standard_stream = "-";

// A path as UTF-8 text, for messages.
std::string path_to_utf8(const std::filesystem::path& path);

// UTF-8 text as a path, on every platform.
std::filesystem::path path_from_utf8(std::string_view text);

// A source picture's bytes, read where and when its reader asks for them, so that a file is never
// held whole: bytes in memory; a regular file, read at any position; or a stream with no known
// length (standard input, a FIFO, a device), whose bytes are kept as they are read, up to
// limits::unsized_source_bytes. Not for use by two threads at once.
class PictureInput {
  public:
    // Bytes in memory, which must outlive the input; `name` is what messages call them.
    PictureInput(std::span<const std::uint8_t> bytes, std::string name);
    // The file at `path`, opened now. Throws IconError naming it: missing, a folder, not readable.
    explicit PictureInput(const std::filesystem::path& path);
    // Standard input.
    static PictureInput standard_input();
    ~PictureInput();
    PictureInput(PictureInput&&) noexcept;
    PictureInput(const PictureInput&) = delete;
    PictureInput& operator=(const PictureInput&) = delete;

    const std::string& name() const { return name_; }

    // The length, when it is known without reading: bytes in memory, a regular file.
    std::optional<std::uint64_t> known_length() const;

    // The length: the known one, or that of a stream read to its end.
    std::uint64_t length();

    // Copies the bytes from `offset` on into `out`, fewer only where the input ends, and returns
    // how many. Throws IconError naming the input: the system's error, or a stream that goes on
    // past limits::unsized_source_bytes.
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out);

    // The bytes from `offset` on, up to `count` of them (fewer where the input ends), held until
    // the next call of view. Throws as read does.
    std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t count);

    // Bytes of the source that this input holds in memory: those in memory, or what has been read
    // of a stream; none of a regular file. What a reader counts against
    // limits::whole_picture_bytes.
    std::uint64_t held_bytes() const;

  private:
    struct File;
    PictureInput() = default;
    // Reads a stream on until it holds `end` bytes or ends.
    void read_stream_to(std::uint64_t end);

    std::string name_;
    std::span<const std::uint8_t> memory_;
    std::unique_ptr<File> file_;
    Bytes view_;
};

// Reads the whole file into memory. Throws IconError naming the file and the cause, memory
// that runs out among them.
Bytes read_whole_file(const std::filesystem::path& path);

// Reads standard input to its end, as bytes. Throws IconError naming 标准输入 and the cause, as
// read_whole_file does.
Bytes read_standard_input();

// Up to `count` bytes from the start of the file, fewer when it is shorter, or none when it
// cannot be read.
std::optional<Bytes> read_file_start(const std::filesystem::path& path, std::size_t count);

// Throws IconError, naming both, when writing `output` would write over the file `source` is
// read from, compared by the file's identity (device and file number), not by name: the same
// name, a symbolic or hard link to it. Either may be standard_stream: standard input redirected
// from the output file, standard output redirected to the source file (`1<>logo.png`,
// `>>logo.png`), or both standard streams on one file. Called before any work, so that a
// refusal comes at once, and again just before writing.
void ensure_output_is_not_source(const std::filesystem::path& source,
                                 const std::filesystem::path& output);

// Throws IconError naming `target` and the cause when writing it is bound to fail, as
// replace_file finds before it writes anything: a folder, a symbolic link to nothing (written
// through, it would make a file elsewhere), a folder that is missing or is not one, a read-only
// or unwritable file, a new name in a folder that takes no new file. Called before the picture
// is read, so that such a refusal comes at once.
void check_target_writable(const std::filesystem::path& target);

// Puts `bytes` into `file` at its position and returns the system's error when not all of them
// arrived. The writing functions below take it as a parameter, so that tests can make a write
// fail part-way, as a full disk does, on every system; write_bytes is the real one.
using WriteStep = std::function<std::error_code(std::FILE* file, std::span<const std::uint8_t>)>;
std::error_code write_bytes(std::FILE* file, std::span<const std::uint8_t> bytes);

// Writes `parts`, one after another, as the new content of `target`, and never loses the old one.
// - A regular file or a new name: into a hidden temporary file with a short random name in the
//   target's folder, created exclusively, which takes over the old file's permission bits (and
//   owner and group where the system allows it), is flushed to the disk and then renamed over
//   the target in one step; the folder is flushed after the rename. On failure the temporary
//   file is removed and the target keeps its old content (or stays absent).
// - A regular file in a folder that takes no new file, while the file itself may be written: in
//   place, see overwrite_in_place.
// - A target that exists and is neither a regular file nor a folder (a device, a FIFO): written
//   directly, never replaced.
// A symbolic link gets its linked file written; a link to nothing is refused. The temporary file
// is created and renamed by its name in the folder held open, so a path of any length the
// system takes for the target works the same. The folder is never created. Throws IconError
// naming `target` and the cause.
void replace_file(const std::filesystem::path& target,
                  std::span<const std::span<const std::uint8_t>> parts,
                  const WriteStep& write = write_bytes);

// Writes `parts` over the existing regular file `target` in place, from its start, and cuts it
// to their length. When that fails part-way, the old bytes, read before, are written back. The
// fallback of replace_file for a folder that takes no new file. Throws IconError naming
// `target`, the cause and, when even the old bytes could not be written back, that too.
void overwrite_in_place(const std::filesystem::path& target,
                        std::span<const std::span<const std::uint8_t>> parts,
                        const WriteStep& write = write_bytes);

// Writes `parts` to standard output in binary and flushes it; a closed pipe is an error, not the
// end of the process. Throws IconError naming 标准输出 and the cause.
void write_standard_output(std::span<const std::span<const std::uint8_t>> parts);

}  // namespace veskaro
