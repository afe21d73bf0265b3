// What the icon core and veskaro-svg-helper, the program that draws SVG for it, say to each
// other over the socket (a pipe on Windows) that is the helper's standard input and output. Both
// sides include this header and nothing else of each other. Both ends are built together and run on
// one machine, so numbers travel as the plain bytes of these structs, and `version` tells a helper
// from another build.
//
// The conversation:
// - the core sends an OpenRequest, the real file's path and the document;
// - the helper reads the request and the path, puts up its walls around itself (it gives up
//   root's powers, among others) and only then reads the document; it parses it and answers with
//   an OpenReply, followed by the library's words when it failed;
// - for each size, the core sends a DrawRequest and the helper answers with a DrawReply followed
//   by the pixels, or by its failure's words;
// - the core closes its end when it is done, and the helper ends.
// A helper that dies instead tells its cause by how it ended: one of the exit statuses below, or
// a signal. The core checks every reply against the rules written here and refuses one that
// breaks them.
#pragma once

#include <cstdint>

namespace veskaro::svg_protocol {

// The program's file name; it is installed beside the programs that use it.
#ifdef _WIN32
inline constexpr const char* helper_name = "veskaro-svg-helper.exe";
#else
inline constexpr const char* helper_name = "veskaro-svg-helper";
#endif

// Changes whenever a struct below or the meaning of a field does.
inline constexpr std::uint32_t version = 2;

// The longest text either side sends or accepts: a path, or a library's words.
inline constexpr std::uint32_t max_text_bytes = 1024;

enum class Status : std::uint32_t {
    ok = 0,
    damaged = 1,          // librsvg cannot load the document; the text is its words
    drawing_failed = 2,   // drawing it failed; the text is librsvg's or cairo's words
    out_of_memory = 3,    // an allocation failed, so the drawing could be incomplete; no text
    syntax_error = 4,     // the XML is not well formed; the reply says where, the text is libxml2's
    nothing_to_draw = 5,  // the document's width or height is 0, which disables its drawing
};

// Followed by base_file_bytes (at most max_text_bytes) of the real file's path, on this system's
// terms (UTF-8 on Windows; none when the document may load no file), and document_bytes of the
// SVG text.
struct OpenRequest {
    std::uint32_t version = svg_protocol::version;
    std::uint32_t base_file_bytes = 0;
    std::uint64_t document_bytes = 0;
};

// The helper's version, then the outcome of parsing. When the status is ok, the document's own
// rectangle, whose proportions the sizes are drawn in: width and height positive and finite.
// Otherwise the failure, followed by text_bytes (at most max_text_bytes) of its words; a syntax
// error says where it is and which it is.
struct OpenReply {
    std::uint32_t version = svg_protocol::version;
    Status status = Status::ok;
    std::uint32_t text_bytes = 0;
    std::uint32_t line = 0;          // of a syntax error, from 1; 0 when not known
    std::uint32_t column = 0;        // likewise
    std::uint32_t syntax_error = 0;  // libxml2's number for it (xmlParserErrors); 0 when not known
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

// Followed by width × height × 4 bytes of straight RGBA, top row first, when the status is ok;
// else, with drawing_failed or out_of_memory, by text_bytes (at most max_text_bytes) of the
// failure's words.
struct DrawReply {
    Status status = Status::ok;
    std::uint32_t text_bytes = 0;
};

// The helper's exit status when an allocation failed and the process could not go on (GLib
// aborts when its own allocation fails): a failure of memory, not a crash.
inline constexpr int exit_out_of_memory = 3;

// The helper's exit status for a request it cannot understand.
inline constexpr int exit_bad_request = 4;

// The helper's exit status when a wall that the system offers could not be put up; it has then
// written which, and the system's words, to its standard error as it was started.
inline constexpr int exit_sandbox_failed = 5;

// The helper's exit status, in a build whose system call filter traps instead of refusing, when a
// call outside the filter's list was made; its name went to standard error as for
// exit_sandbox_failed.
inline constexpr int exit_call_not_allowed = 6;

}  // namespace veskaro::svg_protocol
