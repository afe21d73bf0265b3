// Reading a source picture: as its reader asks (PictureInput), or whole. The steps are here; the
// operating system's own calls are in icon/platform/, one file per system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "icon/icon_types.h"

namespace veskaro {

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

}  // namespace veskaro
