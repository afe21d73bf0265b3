// An SVG document parsed by librsvg and drawn onto cairo image surfaces: each size is drawn from
// the document at exactly that size. The document's own rectangle is its size in pixels when
// width and height are absolute, else its viewBox, else the extent of what it draws; that
// rectangle is mapped onto the area asked for, stretched if their proportions differ, as
// `rsvg-convert -w N -h N` does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "icon/svg_protocol.h"

namespace veskaro::svg_helper {

// Parsing or drawing failed: the status to send and librsvg's or cairo's own words; for a
// syntax error, where it is and libxml2's number for it, where librsvg's words tell them.
struct DrawingFailure {
    svg_protocol::Status status;
    std::string text;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t syntax_error = 0;
};

class SvgDocument {
  public:
    // Parses `text`. Resources (images, XInclude, style sheets) are resolved by librsvg's own
    // policy against `base_file`, which allows data: URLs and files in that file's folder or
    // below, and nothing else, never the network; with no base file, no file at all. Throws
    // DrawingFailure: syntax_error for XML that is not well formed, nothing_to_draw for a width
    // or height of 0 (which the SVG rules say disables drawing), damaged for the rest.
    SvgDocument(std::span<const std::uint8_t> text, const std::filesystem::path& base_file);
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // The document's own rectangle, in pixels.
    double width() const;
    double height() const;

    // Straight RGBA, top row first, of a transparent canvas of request.width × request.height
    // with the document drawn onto the request's area. Throws DrawingFailure.
    std::vector<std::uint8_t> draw(const svg_protocol::DrawRequest& request);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace veskaro::svg_helper
