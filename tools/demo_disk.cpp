#include "tools/demo_disk.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/board/demo_image.h"
#include "tools/tool_files.h"

namespace flashsim {

namespace {

constexpr size_t partBytes = 131072;
constexpr size_t topHalfBytes = 65536;
constexpr size_t wrongSizeBytes = 100000;

// A later revision of the built-in image: the same layout, its code changed
// and its version text raised, so Verify against the part fails until uploaded.
std::vector<uint8_t> newerImage() {
    std::vector<uint8_t> image = sim::demoFlashImage();
    for (size_t i = 0; i < 0x1C000; ++i)
        if (image[i] != 0xFF) image[i] = static_cast<uint8_t>(image[i] ^ ((i * 7 + 3) & 0x7E));
    const std::string from = "1.00", to = "1.01";
    auto at = std::search(image.begin() + 0x1E000, image.end(), from.begin(), from.end());
    if (at != image.end()) std::copy(to.begin(), to.end(), at);
    return image;
}

const char* readme =
    "Files for trying the flash loader on the virtual board\r\n"
    "\r\n"
    "NEWBIOS.BIN   131,072 bytes: a newer BIOS image. Upload it, then Verify\r\n"
    "              it: \"Flash compared OK with backup file.\"\r\n"
    "TOPHALF.BIN   65,536 bytes: the upper half of NEWBIOS.BIN. Upload puts it at\r\n"
    "              the top of the part and blanks everything below; Verify\r\n"
    "              compares it with the top of the part.\r\n"
    "WRONG.BIN     100,000 bytes: not a multiple of 1,024. Upload refuses it:\r\n"
    "              \"Not installed.  BIOS filesize is wrong.\"\r\n"
    "\r\n"
    "Start with Backup (for example into BACKUP.BIN) and keep that file: it is\r\n"
    "the only way back to the board's own BIOS.\r\n";

}  // namespace

void writeDemoDisk(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> image = newerImage();
    writeOutput(dir / "NEWBIOS.BIN", image);
    writeOutput(dir / "TOPHALF.BIN",
                std::vector<uint8_t>(image.end() - topHalfBytes, image.end()));
    writeOutput(dir / "WRONG.BIN", std::vector<uint8_t>(image.begin(), image.begin() + wrongSizeBytes));
    writeOutput(dir / "README.TXT", std::string_view(readme));
    static_assert(partBytes == 2 * topHalfBytes);
}

}  // namespace flashsim
