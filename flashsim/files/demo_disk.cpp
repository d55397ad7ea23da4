// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/files/demo_disk.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/board/demo_image.h"
#include "flashsim/files/tool_files.h"

namespace flashsim {

namespace {

// Builds the demo files from the simulator's built-in flash image and writes them into one folder.
// The folder is listed once, before the first write, and that list decides both whether to refuse
// and which name each file is written under. One altered copy of the image supplies the binary
// files, the smaller ones being slices of it, so their contents agree byte for byte where they
// overlap. Writing goes through writeOutput, which throws on failure; files written before that
// stay in the folder.
constexpr size_t partBytes = 131072;
constexpr size_t topHalfBytes = 65536;
constexpr size_t wrongSizeBytes = 100000;

// A later revision of the built-in image: the same layout, its code changed
// and its version text raised, so Verify against the part fails until uploaded.
std::vector<uint8_t> newerImage() {
    std::vector<uint8_t> image = sim::demoFlashImage();
    // Bytes of 0xFF are kept, so blank areas stay blank. The mask 0x7E leaves bits 0 and 7 alone:
    // at i = 1 the pattern is 10 & 0x7E = 0x0A, which turns 0x00 into 0x0A. The image must hold at
    // least 0x1C000 bytes, as the index is not checked.
    for (size_t i = 0; i < 0x1C000; ++i)
        if (image[i] != 0xFF) image[i] = static_cast<uint8_t>(image[i] ^ ((i * 7 + 3) & 0x7E));
    const std::string from = "1.00", to = "1.01";
    // The search starts above the altered range, where the text is still intact. Both strings have
    // four characters, so the copy keeps the image's size; with no match the image goes out with
    // its text unchanged.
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

const char* const demoNames[] = {"NEWBIOS.BIN", "TOPHALF.BIN", "WRONG.BIN", "README.TXT"};

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 0x7F can give.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The entries of dir that a demo file would land on, by their own names
// (demo name first), in name order.
using Taken = std::vector<std::pair<std::string, std::string>>;

Taken demoNamesTaken(const std::filesystem::path& dir) {
    Taken taken;
    // Folders and links count as well as files. Where names differ by case, newbios.bin and
    // NEWBIOS.BIN can both be present and both are recorded for the same demo name.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        for (const char* demo : demoNames)
            if (upper(name) == demo) taken.emplace_back(demo, name);
    }
    // A directory is read in no fixed order; sorting makes the message repeatable and decides
    // which of two matching names is written over: the first, here NEWBIOS.BIN before newbios.bin.
    std::sort(taken.begin(), taken.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    return taken;
}

std::string listed(const Taken& taken) {
    std::string text;
    for (const auto& [demo, name] : taken) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

void writeDemoDisk(const std::filesystem::path& dir, bool replace) {
    std::filesystem::create_directories(dir);
    const Taken taken = demoNamesTaken(dir);
    if (!taken.empty() && !replace)
        throw std::invalid_argument("--demo-disk: " + dir.string() + " already holds " +
                                    listed(taken) +
                                    "; nothing was written (--replace writes over them)");
    // A link under a demo name is replaced by the file, never written
    // through: it may lead out of the folder.
    auto at = [&](const char* demo) {
        for (const auto& [name, own] : taken)
            if (name == demo) {
                // is_symlink looks at the entry itself, and remove takes away the link, not its
                // target. Without this, writeOutput's open would follow the link and truncate the
                // file behind it.
                if (std::filesystem::is_symlink(dir / own)) std::filesystem::remove(dir / own);
                return dir / own;
            }
        return dir / demo;
    };
    std::vector<uint8_t> image = newerImage();
    writeOutput(at("NEWBIOS.BIN"), image);
    // Counted from the end, so the slice includes the raised version text.
    writeOutput(at("TOPHALF.BIN"),
                std::vector<uint8_t>(image.end() - topHalfBytes, image.end()));
    // 100,000 = 97 * 1,024 + 672, so the length is no whole number of 1,024-byte blocks.
    writeOutput(at("WRONG.BIN"),
                std::vector<uint8_t>(image.begin(), image.begin() + wrongSizeBytes));
    writeOutput(at("README.TXT"), std::string_view(readme));
    static_assert(partBytes == 2 * topHalfBytes);
}

}  // namespace flashsim
