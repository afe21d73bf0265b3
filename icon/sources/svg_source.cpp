// SVG and gzip-compressed SVGZ, parsed and drawn by veskaro-svg-helper (svg_helper/), a program
// of ours started for each document, never inside this program: whatever librsvg does with a
// hostile document (a crash, an allocation or a loop without end) ends that process, and this
// one says so. Each size is drawn from the document at exactly that size, as
// `rsvg-convert -w N -h N` draws it (svg_helper/drawing.h), and comes back as RGBA pixels. The
// program that uses the core says where the helper is and its limits (icon/svg_helper.h); the
// two speak icon/svg_protocol.h, and every reply is checked against it before it is believed.
//
// Limits (limits.h): the document is refused above limits::svg_document_bytes (SVGZ is inflated
// here, so the bound holds after inflating). The helper runs under an address-space limit and a
// stack of a fixed size, and gets limits::svg_drawing_seconds on the clock and as much processor
// time for the whole document, every size together; past either it is killed. A drawing during
// which any allocation failed is refused whole, so that an embedded picture too large for the
// limit fails the same way on every machine instead of being left out. Each way the helper can
// end has its own sentence, beginning "这个SVG无法安全绘制：".
//
// Loading: resources (images, XInclude, style sheets, text included with parse="text") are
// resolved by librsvg's own policy against the real file the picture was read from, which allows
// data: URLs and files in that file's folder or below, and nothing else, never the network. A
// document in the home folder, a folder above it or the root loads no file at all, since that
// folder holds the user's private files; a picture read from a pipe, a device or a name in /dev
// or /proc (/dev/stdin) has no folder, and a document given as bytes alone may load no file. The
// helper's sandbox holds it to that folder where the system allows, refuses a hidden file or one
// in a hidden folder there and any name reached through a link, and never reads a FIFO or a
// device (svg_helper/sandbox.h, svg_helper/guards.h).
//
// Fonts: text is drawn with the fonts installed on the machine (fontconfig's choice), so an SVG
// with text can give a different icon where other fonts are installed. A logo meant to look
// the same everywhere has its text turned into paths.
//
// Damage: a document that is not well-formed XML fails with where and what, in words, and
// libxml2's own after them; a document librsvg cannot load otherwise fails with its words; so
// does a drawing that fails. A document whose width or height is 0 draws nothing and is refused.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "icon/limits.h"
#include "icon/messages.h"
#include "icon/naming.h"
#include "icon/platform/child_process.h"
#include "icon/platform/platform.h"
#include "icon/sources/loaders.h"
#include "icon/svg_protocol.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using svg_protocol::Status;

// Whether a document in `folder` may load what lies below it: a drawing plausibly ships with the
// files beside it, but a folder that is the home folder, holds it or is the root holds the
// user's private files (a key in ~/.ssh, another picture), and a document saved there, as
// downloads often are, may load nothing but itself.
bool is_drawing_folder(const fs::path& folder) {
    if (folder.empty() || folder == folder.root_path()) return false;
    for (const fs::path& home : platform::home_folders()) {
        const auto [mismatch, end] =
            std::mismatch(folder.begin(), folder.end(), home.begin(), home.end());
        if (mismatch == folder.end()) return false;  // the home folder, or a folder above it
    }
    return true;
}

// The file whose folder the document may load resources from, as the protocol carries it (UTF-8
// on Windows): the real file behind the name the picture was read by, every link followed, when
// that is a regular file outside /dev and /proc, and the name itself is not in them either
// (/dev/stdin reads the terminal, a pipe or a file; its folder is never the picture's). Empty for
// no folder at all, for a folder that is no drawing's (is_drawing_folder), and for a path longer
// than the protocol carries.
std::string resource_base(const fs::path& base_file) {
    if (base_file.empty()) return {};
    std::error_code error;
    if (platform::is_system_stream_name(base_file)) return {};
    const fs::path real = fs::canonical(base_file, error);
    if (error || platform::is_system_stream_name(real)) return {};
    if (!is_drawing_folder(real.parent_path())) return {};
    std::string text = path_to_utf8(real);
    if (text.size() > svg_protocol::max_text_bytes) return {};
    const platform::FileState state = platform::file_state(real, error);
    return !error && state.kind == platform::FileKind::regular ? text : std::string();
}

template <typename Message>
std::span<const std::uint8_t> bytes_of(const Message& message) {
    return {reinterpret_cast<const std::uint8_t*>(&message), sizeof message};
}

template <typename Message>
std::span<std::uint8_t> bytes_of(Message& message) {
    return {reinterpret_cast<std::uint8_t*>(&message), sizeof message};
}

bool says_out_of_memory(std::string_view text) {
    // The dynamic loader's words for memory that ran out while mapping a library.
    for (std::string_view words : {"failed to map", "Cannot allocate", "cannot allocate"}) {
        if (text.find(words) != std::string_view::npos) return true;
    }
    return false;
}

// The document, inflated when it is SVGZ, within limits::svg_document_bytes.
std::vector<std::uint8_t> inflated_document(std::span<const std::uint8_t> data,
                                            const std::string& source_name) {
    InflatedSvgz inflated = inflate_svgz(data);
    switch (inflated.end) {
        case InflatedSvgz::End::too_long:
            throw reading_failure(source_name, svg_too_large_cause());
        case InflatedSvgz::End::damaged:
            throw reading_failure(source_name, damaged_cause("SVGZ", inflated.library_text));
        default:
            return std::move(inflated.text);
    }
}

class SvgSource final : public VectorSource {
  public:
    explicit SvgSource(const SourceInput& input);

    double width() const override { return width_; }
    double height() const override { return height_; }
    RgbaImage draw(IconSize canvas, const DrawingArea& area) override;

  private:
    void start_helper(const SvgHelper& helper);
    // Sends or receives one part of the conversation; a failure ends the helper and throws the
    // sentence for how it ended.
    void send(std::span<const std::uint8_t> bytes);
    void receive(std::span<std::uint8_t> bytes);
    [[noreturn]] void fail();
    // A reply that breaks the protocol: the helper is ended and the reply refused.
    [[noreturn]] void refuse(SvgReplyFault fault);
    // The words that follow a failure's reply, checked for their length.
    std::string receive_text(std::uint32_t text_bytes);
    // The failure the helper answered with instead of a result (damaged, drawing_failed,
    // out_of_memory or nothing_to_draw), its words still to be read.
    [[noreturn]] void answered_failure(Status status, std::uint32_t text_bytes);

    std::string source_name_;
    std::uint32_t drawing_seconds_ = 0;
    std::uint32_t processor_seconds_ = 0;
    std::optional<platform::ChildProcess> helper_;
    double width_ = 0;
    double height_ = 0;
};

SvgSource::SvgSource(const SourceInput& input)
    : source_name_(input.source_name),
      drawing_seconds_(input.svg_helper.drawing_seconds),
      processor_seconds_(input.svg_helper.processor_seconds) {
    // No more of the file than the largest document read: a text one byte beyond it is refused,
    // and deflate's stream of such a text is never twice as long as the text.
    const bool gzip = looks_like_gzip(input.start);
    std::vector<std::uint8_t> file(gzip ? 2 * limits::svg_document_bytes
                                        : limits::svg_document_bytes + 1);
    if (const std::optional<std::uint64_t> known = input.file.known_length()) {
        file.resize(static_cast<std::size_t>(std::min<std::uint64_t>(*known, file.size())));
    }
    file.resize(input.file.read(0, file));
    std::span<const std::uint8_t> document = file;
    std::vector<std::uint8_t> inflated;
    if (gzip) {
        inflated = inflated_document(document, source_name_);
        document = inflated;
    }
    if (document.size() > limits::svg_document_bytes) {
        throw reading_failure(source_name_, svg_too_large_cause());
    }
    const std::string base_file = resource_base(input.base_file);
    start_helper(input.svg_helper);

    svg_protocol::OpenRequest request;
    request.base_file_bytes = static_cast<std::uint32_t>(base_file.size());
    request.document_bytes = document.size();
    send(bytes_of(request));
    send({reinterpret_cast<const std::uint8_t*>(base_file.data()), base_file.size()});
    send(document);
    svg_protocol::OpenReply reply;
    receive(bytes_of(reply));
    if (reply.version != svg_protocol::version) {
        helper_.reset();
        throw reading_failure(source_name_, svg_helper_version_cause());
    }
    switch (reply.status) {
        case Status::ok:
            break;
        case Status::syntax_error: {
            const std::string text = receive_text(reply.text_bytes);
            throw reading_failure(source_name_, svg_syntax_error_cause(reply.line, reply.column,
                                                                       reply.syntax_error, text));
        }
        case Status::damaged:
        case Status::out_of_memory:
        case Status::nothing_to_draw:
            answered_failure(reply.status, reply.text_bytes);
        default:
            refuse(SvgReplyFault::unknown_status);
    }
    const auto usable = [](double side) { return std::isfinite(side) && side > 0; };
    if (!usable(reply.width) || !usable(reply.height)) refuse(SvgReplyFault::size);
    width_ = reply.width;
    height_ = reply.height;
}

void SvgSource::start_helper(const SvgHelper& helper) {
    if (helper.program.empty()) {
        throw reading_failure(source_name_, svg_helper_missing_cause(helper.program));
    }
    const platform::ChildLimits limits{.address_space_bytes = helper.address_space_bytes,
                                       .stack_bytes = helper.stack_bytes,
                                       .processor_seconds = helper.processor_seconds};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(helper.drawing_seconds);
    try {
        helper_.emplace(helper.program, std::span<const std::string>(), limits, deadline);
    } catch (const std::system_error& failure) {
        if (failure.code() == std::errc::no_such_file_or_directory) {
            throw reading_failure(source_name_, svg_helper_missing_cause(helper.program));
        }
        throw reading_failure(source_name_,
                              svg_helper_not_started_cause(helper.program, failure.code()));
    }
}

RgbaImage SvgSource::draw(IconSize canvas, const DrawingArea& area) {
    const svg_protocol::DrawRequest request{canvas.width, canvas.height, area.x,
                                            area.y,       area.width,    area.height};
    send(bytes_of(request));
    svg_protocol::DrawReply reply;
    receive(bytes_of(reply));
    switch (reply.status) {
        case Status::ok:
            break;
        case Status::drawing_failed:
        case Status::out_of_memory:
            answered_failure(reply.status, reply.text_bytes);
        default:
            refuse(SvgReplyFault::unknown_status);
    }
    RgbaImage image{canvas.width, canvas.height,
                    Bytes(std::size_t{canvas.width} * canvas.height * 4)};
    receive(image.pixels);
    return image;
}

void SvgSource::send(std::span<const std::uint8_t> bytes) {
    if (helper_->send(bytes)) fail();
}

void SvgSource::receive(std::span<std::uint8_t> bytes) {
    if (helper_->receive(bytes)) fail();
}

void SvgSource::fail() {
    // How the conversation broke off says less than how the helper ended.
    const platform::ChildEnd end = helper_->end();
    using Way = platform::ChildEnd::Way;
    Cause cause;
    switch (end.way) {
        case Way::deadline:
            cause = svg_time_limit_cause(drawing_seconds_);
            break;
        case Way::processor_limit:
            cause = svg_processor_limit_cause(processor_seconds_);
            break;
        case Way::signal:
            // The system call filter ends the helper by SIGSYS for a call it cannot judge.
            cause = end.signal == "SIGSYS" ? svg_call_not_allowed_cause({})
                                           : svg_crash_cause(end.signal);
            break;
        case Way::memory_limit:
            cause = svg_memory_limit_cause(helper_->address_space_bytes());
            break;
        case Way::exited:
            if (end.exit_code == svg_protocol::exit_out_of_memory) {
                cause = svg_memory_limit_cause(helper_->address_space_bytes());
            } else if (end.exit_code == svg_protocol::exit_bad_request) {
                // It did not understand what this program sent: a helper of another version.
                cause = svg_helper_version_cause();
            } else if (end.exit_code == svg_protocol::exit_sandbox_failed) {
                cause = svg_sandbox_failed_cause(end.early_errors);
            } else if (end.exit_code == svg_protocol::exit_call_not_allowed) {
                cause = svg_call_not_allowed_cause(end.early_errors);
            } else if (!end.early_errors.empty()) {
                cause = svg_helper_not_loaded_cause(end.early_errors,
                                                    says_out_of_memory(end.early_errors));
            } else {
                cause = svg_helper_exit_cause(end.exit_code);
            }
            break;
    }
    throw reading_failure(source_name_, cause);
}

void SvgSource::refuse(SvgReplyFault fault) {
    helper_.reset();  // killed: nothing it says after a broken reply is believed
    throw reading_failure(source_name_, svg_broken_reply_cause(fault));
}

std::string SvgSource::receive_text(std::uint32_t text_bytes) {
    if (text_bytes > svg_protocol::max_text_bytes) refuse(SvgReplyFault::text_too_long);
    std::string text(text_bytes, '\0');
    receive({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    return text;
}

void SvgSource::answered_failure(Status status, std::uint32_t text_bytes) {
    const std::string text = receive_text(text_bytes);
    switch (status) {
        case Status::damaged:
            throw reading_failure(source_name_, damaged_cause("SVG", text));
        case Status::out_of_memory:
            throw reading_failure(source_name_,
                                  svg_memory_limit_cause(helper_->address_space_bytes()));
        case Status::nothing_to_draw:
            throw reading_failure(source_name_, svg_nothing_to_draw_cause());
        default:
            throw reading_failure(source_name_, svg_drawing_failed_cause(text));
    }
}

}  // namespace

OpenedPicture open_svg(const SourceInput& input) {
    return {.vector = std::make_unique<SvgSource>(input)};
}

}  // namespace veskaro
