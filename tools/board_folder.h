// `--board DIR`: the part's contents and the CMOS RAM kept from one run to the
// next. One run at a time holds the folder (a lock on the folder itself, freed
// by the kernel however the run ends); a save replaces both files atomically.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace flashsim {

class BoardFolder {
public:
    // Creates the folder if it is missing and takes it for this run; throws
    // std::invalid_argument when another run holds it or it cannot be used.
    explicit BoardFolder(std::filesystem::path dir);
    ~BoardFolder();
    BoardFolder(const BoardFolder&) = delete;
    BoardFolder& operator=(const BoardFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    // What the last save left; none when the folder has no such file yet.
    std::optional<std::vector<uint8_t>> flash() const;
    std::optional<std::vector<uint8_t>> cmos() const;

    // Both files written in full beside the old ones, synced, then renamed
    // over them; on any error the old files stay and std::runtime_error says
    // which file failed.
    void save(const std::vector<uint8_t>& flash, const std::vector<uint8_t>& cmos) const;

private:
    std::filesystem::path dir_;
    int lock_ = -1;
};

}  // namespace flashsim
