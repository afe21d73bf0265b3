// Makes the application's icon for the desktop's icon theme from the logo: one PNG per size,
// the logo resampled by the core, as the Windows program's icon is.
// Usage: veskaro_theme_icons LOGO FOLDER SIZE...
// writes FOLDER/SIZExSIZE/apps/veskaro.png for each SIZE, the folders of the hicolor theme.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "icon/image_preparation.h"
#include "icon/safe_write.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: veskaro_theme_icons LOGO FOLDER SIZE...\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[2];
        std::vector<veskaro::IconSize> sizes;
        for (int i = 3; i < argc; ++i) {
            const auto side = static_cast<std::uint32_t>(std::stoul(argv[i]));
            sizes.push_back({side, side});
        }
        const std::vector<veskaro::Bytes> streams =
            veskaro::encode_icon_images(std::filesystem::path(argv[1]), sizes);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const std::string side = std::to_string(sizes[i].width);
            const std::filesystem::path apps = folder / (side + "x" + side) / "apps";
            std::filesystem::create_directories(apps);
            const std::span<const std::uint8_t> parts[] = {streams[i]};
            veskaro::replace_file(apps / "veskaro.png", parts);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veskaro_theme_icons: %s\n", error.what());
        return 1;
    }
    return 0;
}
