// SPDX-License-Identifier: GPL-2.0-or-later
// The figures as they are kept: a table printed for people and the same
// figures as JSON, each figure's runner adding its rows and its keys.
#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bench {

struct Table {
    std::vector<std::vector<std::string>> rows;
    void add(std::string figure, std::string measured, std::string against, std::string ratio);
    void print() const;
};

struct Figures {
    Table table;
    nlohmann::json out;
    void unavailable(const std::string& figure) { table.add(figure, "unavailable", "", ""); }
};

std::string fixed(double v, int digits, const char* unit = "");
std::string count(uint64_t v);  // with thousands separated: 131,072
std::string today();

// Prints the table and writes the JSON to jsonPath, with the bench's own time.
void writeFigures(Figures& f, const std::filesystem::path& jsonPath, double seconds);

}  // namespace bench
