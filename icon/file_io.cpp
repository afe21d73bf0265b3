#include "icon/file_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace veskaro {
namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::FILE* open_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
    // The wide-character call is the one that takes every Unicode path on Windows.
    std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Asks the system to put the file's bytes on the disk before the rename makes them visible.
bool flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return ::fsync(fileno(file)) == 0;
#endif
}

std::string system_message(int error_number) {
    return std::generic_category().message(error_number);
}

std::string quoted(const fs::path& path) { return "“" + path_to_utf8(path) + "”"; }

[[noreturn]] void fail_reading(const fs::path& path, const std::string& cause) {
    throw reading_failure(path_to_utf8(path), cause);
}

[[noreturn]] void fail_writing(const fs::path& path, const std::string& cause) {
    throw IconError("无法写入图标文件" + quoted(path) + "：" + cause);
}

// Follows a chain of symbolic links to the file that finally receives the content.
fs::path final_target(const fs::path& target) {
    fs::path current = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) return current;
        fs::path link = fs::read_symlink(current, error);
        if (error) return current;
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    fail_writing(target, "符号链接的层数太多");
}

fs::path temporary_name_beside(const fs::path& target) {
    std::random_device seed;
    std::mt19937_64 generator(seed());
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
    // A hidden name beside the target, so the rename stays within one file system.
    fs::path name(".");
    name += target.filename();
    name += ".";
    name += suffix;
    name += ".tmp";
    return target.parent_path() / name;
}

}  // namespace

std::string path_to_utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

Bytes read_whole_file(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) fail_reading(path, "文件不存在");
    if (fs::is_directory(status)) fail_reading(path, "这是一个文件夹，不是文件");

    FileHandle file(open_file(path, "rb"));
    if (!file) fail_reading(path, system_message(errno));

    Bytes content;
    try {
        std::uintmax_t expected = fs::file_size(path, error);
        if (!error) content.reserve(static_cast<std::size_t>(expected));
        std::vector<std::uint8_t> block(1 << 16);
        for (;;) {
            std::size_t count = std::fread(block.data(), 1, block.size(), file.get());
            content.insert(content.end(), block.begin(), block.begin() + count);
            if (count < block.size()) break;
        }
    } catch (const std::bad_alloc&) {
        fail_reading(path, "文件太大，内存不足");
    } catch (const std::length_error&) {
        fail_reading(path, "文件太大，内存不足");
    }
    if (std::ferror(file.get())) fail_reading(path, system_message(errno));
    return content;
}

void replace_file(const fs::path& target, std::span<const std::span<const std::uint8_t>> parts) {
    const fs::path destination = final_target(target);
    std::error_code error;

    fs::file_status status = fs::status(destination, error);
    if (fs::is_directory(status)) fail_writing(target, "这是一个文件夹");

    fs::path folder = destination.parent_path();
    if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, error)) {
        fail_writing(target, "文件夹" + quoted(folder) + "不存在");
    }

    const bool replacing = fs::exists(status);
    if (replacing) {
        constexpr auto any_write =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if ((status.permissions() & any_write) == fs::perms::none) {
            fail_writing(target, "文件是只读的");
        }
        // Opening for update without truncating tells whether we may write it, locks included.
        FileHandle probe(open_file(destination, "r+b"));
        if (!probe) fail_writing(target, system_message(errno));
    }

    fs::path temporary;
    FileHandle file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporary = temporary_name_beside(destination);
        file.reset(open_file(temporary, "wbx"));
        if (!file && errno != EEXIST) break;
    }
    if (!file) {
        fail_writing(target, "无法在文件夹中创建文件（" + system_message(errno) + "）");
    }

    auto abandon = [&](const std::string& cause) {
        file.reset();
        std::error_code ignored;
        fs::remove(temporary, ignored);
        fail_writing(target, cause);
    };

    for (std::span<const std::uint8_t> part : parts) {
        if (part.empty()) continue;
        if (std::fwrite(part.data(), 1, part.size(), file.get()) != part.size()) {
            abandon(system_message(errno));
        }
    }
    if (!flush_to_disk(file.get())) abandon(system_message(errno));
    if (std::fclose(file.release()) != 0) abandon(system_message(errno));

    if (replacing) fs::permissions(temporary, status.permissions(), error);
    fs::rename(temporary, destination, error);
    if (error) abandon(error.message());
}

}  // namespace veskaro
