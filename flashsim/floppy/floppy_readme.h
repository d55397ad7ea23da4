// SPDX-License-Identifier: GPL-2.0-or-later
// README.TXT, the steps at the machine as the floppy carries them: code page
// 437, CR LF. Each step's keys stand on a "Keys:" line, each key set apart by
// two spaces and typed as written on the program as it behaves (the name
// field opens on the last name used); "Shows:" is the result it ends in.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace flashsim {

struct ReadmeFacts {
    std::string imageName;   // on the floppy: NEWBIOS.BIN
    uint64_t imageBytes = 0;
    std::string imageSha256;
    std::string partSha256;  // empty when the program would refuse the image
};

std::string readmeText(const ReadmeFacts& facts);

// The image a README.TXT of this tool names; nullopt for any other text.
std::optional<std::string> readmeImageName(const std::string& text);

}  // namespace flashsim
