// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/table.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace bench {

// Collects each figure as a row of four ready-made strings and formats the numbers that go into
// them. Rows keep the order they were added in, and nothing is laid out until writeFigures prints
// the table and saves the JSON.
void Table::add(std::string figure, std::string measured, std::string against,
                std::string ratio) {
    rows.push_back({std::move(figure), std::move(measured), std::move(against), std::move(ratio)});
}

void Table::print() const {
    size_t width[4] = {0, 0, 0, 0};
    for (const auto& r : rows)
        for (size_t i = 0; i < 4; ++i) width[i] = std::max(width[i], r[i].size());
    for (size_t n = 0; n < rows.size(); ++n) {
        std::printf("| %-*s | %*s | %*s | %*s |\n", int(width[0]), rows[n][0].c_str(),
                    int(width[1]), rows[n][1].c_str(), int(width[2]), rows[n][2].c_str(),
                    int(width[3]), rows[n][3].c_str());
        // Row 0 is the heading, so the rule follows it. Each run of dashes spans a cell and its
        // two padding spaces; the colon takes the place of one dash and marks right alignment.
        if (n == 0)
            std::printf("|%s|%s:|%s:|%s:|\n", std::string(width[0] + 2, '-').c_str(),
                        std::string(width[1] + 1, '-').c_str(),
                        std::string(width[2] + 1, '-').c_str(),
                        std::string(width[3] + 1, '-').c_str());
    }
}

std::string fixed(double v, int digits, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", digits, v, unit);
    return text;
}

std::string count(uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // 131072 has six digits, so the comma goes in at i = 3, where three remain; testing i
        // keeps a comma from leading.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string today() {
    std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

void writeFigures(Figures& f, const std::filesystem::path& jsonPath, double seconds) {
    f.out["benchSeconds"] = seconds;
    // The date must already be in f.out as a string: get throws on the null a missing key yields.
    std::printf("\nFLASHLDR figures, measured %s\n\n", f.out["date"].get<std::string>().c_str());
    f.table.print();
    std::printf("\n%.1f s in all; written to %s\n", seconds, jsonPath.string().c_str());
    std::fflush(stdout);
    std::ofstream(jsonPath) << f.out.dump(2) << "\n";
}

}  // namespace bench
