// veskaro-svg-helper: draws one SVG document for the icon core, in a process of its own, so that
// whatever librsvg does with a hostile document (a crash, a stack overflow, an allocation without
// end, a loop without end) ends this process and never the program that asked. Its parent sets
// its limits (address space, processor time, stack; on Windows a job object and a restricted
// token) before starting it and keeps a deadline for the whole drawing; the helper adds the walls
// of sandbox.h, before it reads the document, and the guards of guards.h. It speaks
// icon/svg_protocol.h on the socket (a pipe on Windows) it gets as its standard input and output
// (moved off them at once, system.h), and shows nothing to anyone: standard error goes nowhere
// once the walls stand (a wall that fails is named there first, for the parent to word) and
// GLib's messages are dropped, so no English library warning reaches the user's terminal.
//
// `veskaro-svg-helper --probe-sandbox FOLDER` enters the sandbox for FOLDER and reports what it
// refuses, for the tests (Linux).
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "icon/svg_protocol.h"
#include "svg_helper/drawing.h"
#include "svg_helper/guards.h"
#include "svg_helper/sandbox.h"
#include "svg_helper/system.h"

namespace veskaro::svg_helper {
namespace {

namespace fs = std::filesystem;
using svg_protocol::Status;

template <typename Message>
bool write_message(const Channel& channel, const Message& message, std::string_view text = {}) {
    return write_all(channel, &message, sizeof message) &&
           write_all(channel, text.data(), text.size());
}

std::string_view clipped(const std::string& text) {
    return std::string_view(text).substr(0, svg_protocol::max_text_bytes);
}

void drop_log_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void drop_printed_text(const gchar*) {}

GLogWriterOutput drop_structured_log(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// Everything that must hold before any library runs: nothing shown, the process's memory use
// the same on every machine, and no module loaded that could reach out. Returns the standard
// error the helper was started with, on which a wall that fails is named.
int prepare_process() {
    const int report = standard_error_for_reports();
    g_log_set_writer_func(drop_structured_log, nullptr, nullptr);
    g_log_set_default_handler(drop_log_message, nullptr);
    g_set_print_handler(drop_printed_text);
    g_set_printerr_handler(drop_printed_text);
    prepare_the_process();
    // One worker thread for librsvg's filters, whatever the number of processors: the memory a
    // drawing takes, which the parent limits, is then the same on every machine.
    g_setenv("RAYON_NUM_THREADS", "1", TRUE);
    // GIO reads local files itself and loads none of its modules (GVfs, proxies, settings).
    g_setenv("GIO_USE_VFS", "local", TRUE);
    g_setenv("GIO_MODULE_DIR", "/nonexistent", TRUE);
    return report;
}

// Sends the failure, or the status alone when the failure has no words.
template <typename Reply>
bool send_failure(const Channel& channel, const DrawingFailure& failure) {
    Reply reply;
    reply.status = failure.status;
    const std::string_view text = clipped(failure.text);
    reply.text_bytes = static_cast<std::uint32_t>(text.size());
    if constexpr (std::is_same_v<Reply, svg_protocol::OpenReply>) {
        reply.line = failure.line;
        reply.column = failure.column;
        reply.syntax_error = failure.syntax_error;
    }
    return write_message(channel, reply, text);
}

// The document, and the real file whose folder it may load resources from (none when empty), as
// the parent sent them.
struct Job {
    std::vector<std::uint8_t> text;
    fs::path base_file;
};

// Reads the request and the base file, puts the walls up, and only then reads the document.
// Nothing when the parent closed its end at once; else the exit status in `status`:
// exit_bad_request for a request this helper does not understand, exit_sandbox_failed when a
// wall could not be put up (named on `report`).
std::optional<Job> read_job(const Channel& channel, int report, int& status) {
    svg_protocol::OpenRequest request;
    status = 0;
    if (!read_exact(channel, &request, sizeof request)) return std::nullopt;
    status = svg_protocol::exit_bad_request;
    if (request.version != svg_protocol::version ||
        request.base_file_bytes > svg_protocol::max_text_bytes) {
        return std::nullopt;
    }
    std::u8string base_file(request.base_file_bytes, u8'\0');
    if (!read_exact(channel, base_file.data(), base_file.size())) return std::nullopt;
    Job job{{}, fs::path(base_file)};

    // Before any thread starts, so that every thread is inside.
    try {
        enter_sandbox(job.base_file, report);
    } catch (const SandboxFailure& failure) {
        const std::string text = std::string(failure.what()) + "\n";
        if (::write(report, text.data(), text.size()) < 0) {
        }
        status = svg_protocol::exit_sandbox_failed;
        return std::nullopt;
    }
    keep_resources_below(job.base_file.parent_path());
#if !VESKARO_SVG_TRAP_CALLS
    ::close(report);  // nothing is said on it from now on
#endif
    job.text.resize(request.document_bytes);
    if (!read_exact(channel, job.text.data(), job.text.size())) return std::nullopt;
    status = 0;
    return job;
}

// Parses the document and draws each size asked for, until the parent closes its end or a
// failure has been sent; returns the exit status.
int draw_sizes(const Channel& channel, const Job& job) {
    std::optional<SvgDocument> document;
    try {
        document.emplace(job.text, job.base_file);
    } catch (const DrawingFailure& failure) {
        send_failure<svg_protocol::OpenReply>(channel, failure);
        return 0;
    }
    svg_protocol::OpenReply opened;
    opened.width = document->width();
    opened.height = document->height();
    if (!write_message(channel, opened)) return 0;

    svg_protocol::DrawRequest size;
    while (read_exact(channel, &size, sizeof size)) {
        try {
            const std::vector<std::uint8_t> pixels = document->draw(size);
            if (!write_message(channel, svg_protocol::DrawReply{}) ||
                !write_all(channel, pixels.data(), pixels.size())) {
                return 0;
            }
        } catch (const DrawingFailure& failure) {
            send_failure<svg_protocol::DrawReply>(channel, failure);
            return 0;
        }
    }
    return 0;
}

int with_memory_failures_as_status(const std::function<int()>& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return svg_protocol::exit_out_of_memory;
    } catch (const std::length_error&) {
        return svg_protocol::exit_out_of_memory;
    }
}

}  // namespace
}  // namespace veskaro::svg_helper

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
    using namespace veskaro::svg_helper;
#ifndef _WIN32
    // On Windows the walls are the parent's, which the tests check with a stand-in helper.
    if (argc == 3 && std::strcmp(argv[1], "--probe-sandbox") == 0) {
        return probe_sandbox_in_a_child(argv[2]);
    }
#endif
    const Channel channel = channel_to_the_parent();
    const int report = prepare_process();
    return with_memory_failures_as_status([&] {
        int status = 0;
        const std::optional<Job> job = read_job(channel, report, status);
        if (!job) return status;
        return run_on_a_stack_of_its_own([&] {
            return with_memory_failures_as_status([&] { return draw_sizes(channel, *job); });
        });
    });
}
