// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/report/screenshot.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include "sim/run/cp437.h"
#include "sim/board/text_screen.h"
#include "flashsim/report/status_line.h"
#include "flashsim/files/tool_files.h"

namespace flashsim {

namespace {

// Draws the text screen a run ended with as a PNG picture. writeScreenshot loads the font, turns
// each cell's character and attribute into a glyph and two colours, and lets drawCell paint them
// into one RGB buffer; encodePng then packs that buffer in memory and the result is written out in
// one go. drawCell and encodePng must agree on the buffer's layout: rows from the top down, three
// bytes a pixel, no padding between rows. The font is read first, so a bad one stops the work
// before anything is drawn.
constexpr int glyphWidth = 8, glyphHeight = 16;
constexpr int imageWidth = sim::textColumns * glyphWidth;
// The terminal shows the status line in reverse video: black on light grey.
constexpr uint8_t statusAttribute = 0x70;
constexpr uint8_t psf1Magic0 = 0x36, psf1Magic1 = 0x04;
// Bits of the header's third byte: the first chooses 512 glyphs over 256, the second says that a
// Unicode table follows the glyphs.
constexpr uint8_t psf1Has512 = 0x01, psf1HasTable = 0x02;
// Marks among the table's 16-bit units: the separator ends one glyph's list, and the sequence mark
// starts a combination of several code points.
constexpr uint16_t psf1Separator = 0xFFFF, psf1Sequence = 0xFFFE;

struct Rgb {
    uint8_t r, g, b;
};

// Indexed by a colour number from the attribute byte. Foregrounds reach all 16 entries,
// backgrounds only the first eight.
const Rgb vgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

struct Font {
    std::vector<std::array<uint8_t, glyphHeight>> glyphs;
    // Several code points may lead to one glyph. loadFont stores only indexes below the glyph
    // count, so glyph() can use them unchecked.
    std::map<char16_t, size_t> byCodePoint;

    const std::array<uint8_t, glyphHeight>& glyph(char16_t codePoint) const {
        auto found = byCodePoint.find(codePoint);
        // A character the font lacks is drawn as a question mark, and as glyph 0 if that is
        // missing too. This relies on glyphs not being empty, and loadFont makes at least 256.
        if (found == byCodePoint.end()) found = byCodePoint.find(u'?');
        return glyphs[found == byCodePoint.end() ? 0 : found->second];
    }
};

std::vector<uint8_t> readGzip(const std::filesystem::path& path) {
    // zlib hands through a file without a gzip header as it stands, so an uncompressed font loads
    // as well.
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("console font " + path.string() +
                                      " not found (Debian package console-setup-linux)");
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    int got;
    while ((got = gzread(in, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    gzclose(in);
    return bytes;
}

Font loadFont(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes = readGzip(path);
    // The length comes first because the tests after it index the four header bytes.
    if (bytes.size() < 4 || bytes[0] != psf1Magic0 || bytes[1] != psf1Magic1 ||
        bytes[3] != glyphHeight || !(bytes[2] & psf1HasTable))
        throw std::runtime_error("console font " + path.string() +
                                 " is not an 8x16 PSF font with a Unicode table");
    size_t count = bytes[2] & psf1Has512 ? 512 : 256;
    size_t at = 4;
    // A glyph takes 16 bytes, one a line, so 256 glyphs need 4 + 4,096 = 4,100 bytes and 512 need
    // 8,196.
    if (bytes.size() < at + count * glyphHeight) throw std::runtime_error("console font is cut short");
    Font font;
    font.glyphs.resize(count);
    for (size_t g = 0; g < count; ++g)
        for (int line = 0; line < glyphHeight; ++line) font.glyphs[g][line] = bytes[at++];
    // The table has one list of units per glyph, in glyph order. If it ends early, the glyphs left
    // over simply get no code points.
    for (size_t g = 0; g < count && at + 1 < bytes.size(); ++g) {
        bool inSequence = false;
        for (; at + 1 < bytes.size(); at += 2) {
            // Units are stored low byte first: the bytes 41 00 give 0x0041, "A".
            uint16_t unit = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
            if (unit == psf1Separator) break;
            // Everything after the mark up to the separator belongs to combinations, which a
            // lookup by single code point cannot use. Otherwise emplace keeps the first entry, so
            // a code point listed twice stays with the lower glyph.
            if (unit == psf1Sequence) inSequence = true;
            else if (!inSequence) font.byCodePoint.emplace(static_cast<char16_t>(unit), g);
        }
        // Steps over the separator, so that the next glyph starts at its own list.
        at += 2;
    }
    return font;
}

// A monochrome adapter shows intensity and reverse video, no colours.
void cellColours(uint8_t attribute, bool mono, Rgb& fg, Rgb& bg) {
    if (!mono) {
        fg = vgaPalette[attribute & 0x0F];
        // The top bit of the attribute is masked off: 0x9F gives white (15) on blue (1), not on
        // the bright blue of entry 9.
        bg = vgaPalette[(attribute >> 4) & 0x07];
        return;
    }
    // The mask ignores the intensity bit and the top bit, so 0x70, 0x78 and 0xF0 are all reverse.
    bool reverse = (attribute & 0x77) == 0x70;
    Rgb grey = vgaPalette[7], bright = vgaPalette[15], black = vgaPalette[0];
    fg = reverse ? black : (attribute & 0x08 ? bright : grey);
    bg = reverse ? grey : black;
    // Attributes such as 0x00 and 0x08 show nothing on a monochrome adapter. This has to follow
    // the choice above, which would have made them grey or bright.
    if ((attribute & 0x77) == 0) fg = black;
}

void appendToPng(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector encodePng registered with png_set_write_fn; it must outlive the
    // libpng calls that write.
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// The picture as the bytes of a PNG file, made in memory so that writing it
// is one checked write.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgb, int imageHeight) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; a later libpng error jumps back here with another value, and the
    // structures are freed before the throw. Create no object with a destructor between here and
    // the last libpng call, because the jump would skip that destructor.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode the screenshot");
    }
    png_set_write_fn(png, &bytes, appendToPng, nullptr);
    png_set_IHDR(png, info, imageWidth, imageHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < imageHeight; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + y * imageWidth * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// One character cell of the picture; the cursor, where there is one, fills
// the glyph's lines from cursorTop down.
void drawCell(std::vector<uint8_t>& rgb, uint32_t row, uint32_t column,
              const std::array<uint8_t, glyphHeight>& glyph, const Rgb& fg, const Rgb& bg,
              int cursorTop = glyphHeight) {
    for (int line = 0; line < glyphHeight; ++line) {
        // From cursorTop down all eight pixels take the foreground colour. The default,
        // glyphHeight, is a line the loop never reaches, so no cursor appears.
        const uint8_t bits = line >= cursorTop ? 0xFF : glyph[line];
        for (int x = 0; x < glyphWidth; ++x) {
            const Rgb& c = bits & (0x80 >> x) ? fg : bg;
            size_t at = ((row * glyphHeight + line) * imageWidth + column * glyphWidth + x) * 3;
            rgb[at] = c.r;
            rgb[at + 1] = c.g;
            rgb[at + 2] = c.b;
        }
    }
}

}  // namespace

void writeScreenshot(const sim::RunResult& result, const std::filesystem::path& png,
                     bool withStatusLine, const std::filesystem::path& fontPath) {
    Font font = loadFont(fontPath);
    bool mono = sim::isMonoMode(result.videoMode);
    uint8_t startLine = static_cast<uint8_t>(result.cursorShape >> 8);
    const uint32_t rows = sim::textRows + (withStatusLine ? 1 : 0);
    const int imageHeight = static_cast<int>(rows) * glyphHeight;
    std::vector<uint8_t> rgb(static_cast<size_t>(imageWidth) * imageHeight * 3);
    for (uint32_t cell = 0; cell < sim::textCells; ++cell) {
        // A cell holds the character in its low byte and the attribute above it: 0x0741 is "A"
        // with attribute 0x07.
        uint8_t character = static_cast<uint8_t>(result.cells[cell]);
        uint8_t attribute = static_cast<uint8_t>(result.cells[cell] >> 8);
        Rgb fg, bg;
        cellColours(attribute, mono, fg, bg);
        int cursorTop = glyphHeight;
        if (cell == result.cursorCell) cursorTop = startLine == 1 ? 2 : 14;  // overtype from line 1
        drawCell(rgb, cell / sim::textColumns, cell % sim::textColumns,
                 font.glyph(sim::cp437ToUnicode(character)), fg, bg, cursorTop);
    }
    if (withStatusLine) {
        const std::string line =
            statusLine(result.counts, result.microseconds, operationOnScreen(result.screenText()));
        Rgb fg, bg;
        cellColours(statusAttribute, false, fg, bg);
        // Runs over the full width, so a shorter status line is filled up with blanks in the same
        // colours and a longer one is cut at the edge.
        for (uint32_t column = 0; column < sim::textColumns; ++column)
            drawCell(rgb, sim::textRows, column,
                     font.glyph(column < line.size() ? static_cast<char16_t>(line[column]) : u' '),
                     fg, bg);
    }
    writeOutput(png, encodePng(rgb, imageHeight));
}

}  // namespace flashsim
