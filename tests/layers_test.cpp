// The core's folders include only from their own layer or below, and reach
// nothing outside the core: a lower layer that includes a higher one would
// tie the folders into a circle again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// console/ and board/ share a layer; board/ may use console/'s tables but
// not the other way round, or the two would form a circle.
const std::map<std::string, int> layerOf = {
    {"platform", 0}, {"console", 1}, {"board", 2}, {"ops", 3}, {"app", 4},
};

std::vector<std::string> includedFolders(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*"([^/"]+)/)");
    std::vector<std::string> folders;
    std::ifstream in(file);
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, include)) folders.push_back(match[1]);
    return folders;
}

TEST(Layers, NoCoreFolderIncludesFromAboveOrOutside) {
    std::vector<std::string> wrong;
    for (const auto& [folder, layer] : layerOf) {
        for (const auto& entry : fs::directory_iterator(fs::path(FLASHLDR_SOURCE_DIR) / folder)) {
            for (const std::string& to : includedFolders(entry.path())) {
                auto target = layerOf.find(to);
                if (target == layerOf.end() || target->second > layer)
                    wrong.push_back(folder + "/" + entry.path().filename().string() + " -> " + to);
            }
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

}  // namespace
