// What the icon core and veskaro-svg-helper, the program that draws SVG for it, say to each
// other over the socket that is the helper's standard input and output. Both ends are built
// together and run on one machine, so numbers travel as the plain bytes of these structs.
//
// The core sends one OpenRequest with the document; the helper parses it and answers with an
// OpenReply. Then, for each size, the core sends a DrawRequest and the helper answers with a
// DrawReply followed by the pixels, or by its failure's text. The core closes its end when it
// is done, and the helper ends. A helper that dies instead tells its cause by how it ended:
// exit_out_of_memory, or a signal.
#pragma once

#include <cstdint>

namespace veskaro::svg_protocol {

// The program's file name; it is installed beside the programs that use it.
inline constexpr const char* helper_name = "veskaro-svg-helper";

// Changes whenever a struct below does, so that a helper from another build is refused.
inline constexpr std::uint32_t version = 1;

// The longest failure text either side sends or accepts.
inline constexpr std::uint32_t max_text_bytes = 1024;

enum class Status : std::uint32_t {
    ok = 0,
    damaged = 1,         // the document cannot be parsed; the text is librsvg's
    drawing_failed = 2,  // drawing it failed; the text is librsvg's or cairo's
    out_of_memory = 3,   // an allocation failed, so the drawing could be incomplete
};

// Followed by base_file_bytes of the real file's path (UTF-8 on this system's terms; none when
// the document may load no file) and document_bytes of the SVG text.
struct OpenRequest {
    std::uint32_t version = svg_protocol::version;
    std::uint32_t base_file_bytes = 0;
    std::uint64_t document_bytes = 0;
};

// The document's own rectangle, whose proportions the sizes are drawn in; followed by
// text_bytes of the failure's text when status is not ok.
struct OpenReply {
    Status status = Status::ok;
    std::uint32_t text_bytes = 0;
    double width = 0;
    double height = 0;
};

// A transparent canvas of width × height pixels with the whole document drawn onto the area at
// (x, y) of area_width × area_height pixels.
struct DrawRequest {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double x = 0;
    double y = 0;
    double area_width = 0;
    double area_height = 0;
};

// Followed by width × height × 4 bytes of straight RGBA, top row first, when status is ok,
// else by text_bytes of the failure's text.
struct DrawReply {
    Status status = Status::ok;
    std::uint32_t text_bytes = 0;
};

// The helper's exit status when an allocation failed and the process could not go on (GLib
// aborts when its own allocation fails): a failure of memory, not a crash.
inline constexpr int exit_out_of_memory = 3;

// The helper's exit status for a request it cannot understand.
inline constexpr int exit_bad_request = 4;

}  // namespace veskaro::svg_protocol
