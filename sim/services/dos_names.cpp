// SPDX-License-Identifier: GPL-2.0-or-later
// DOS names over the host folder that is drive C:\. The folder is a jail: no
// name reaches a host entry outside it, nor a host device, whatever its form.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#include "platform/dos_bios.h"
#include "sim/services/dos.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 13> deviceNames = {
    "CON", "NUL", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$", "CONFIG$",
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// DOS finds a device by the part before the extension, in any directory.
std::string trimmed(std::string base) {
    while (!base.empty() && base.back() == ' ') base.pop_back();
    return base;
}

bool isDeviceName(const std::string& base) {
    return std::find(deviceNames.begin(), deviceNames.end(), trimmed(base)) != deviceNames.end();
}

// Characters DOS refuses anywhere in a name; '\' and '/' separate the parts.
bool validCharacter(char c) {
    static constexpr std::string_view refused = "*?:\"+,;<=>[]|";
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F && refused.find(c) == std::string_view::npos;
}

constexpr size_t baseLimit = 8;
constexpr size_t extensionLimit = 3;

// One part of a path as DOS reads it: upper case, the name before the dot cut
// to 8 characters and the extension after it to 3. A second dot or an empty
// name is no 8.3 name.
struct EightThree {
    std::string base;
    std::string extension;
    bool valid = false;
    std::string name() const { return extension.empty() ? base : base + "." + extension; }
};

EightThree eightThree(const std::string& part) {
    EightThree form;
    size_t dot = part.find('.');
    if (dot != std::string::npos && part.find('.', dot + 1) != std::string::npos) return form;
    form.base = upper(part.substr(0, std::min(dot, baseLimit)));
    if (dot != std::string::npos) form.extension = upper(part.substr(dot + 1, extensionLimit));
    form.valid = !form.base.empty();
    return form;
}

// A host entry DOS can see: its name already is an 8.3 name.
bool inDosView(const std::string& entry) {
    if (!std::all_of(entry.begin(), entry.end(), validCharacter)) return false;
    EightThree form = eightThree(entry);
    return form.valid && form.name() == upper(entry);
}

// Splits the part after the drive into components. One leading separator
// (from the root) is allowed; an empty component anywhere else is refused,
// which also refuses "\\server\share" and a trailing separator.
std::optional<std::vector<std::string>> splitComponents(const std::string& rest) {
    std::vector<std::string> parts;
    size_t i = !rest.empty() && isSeparator(rest[0]) ? 1 : 0;
    if (i == rest.size()) return parts;
    while (true) {
        size_t end = i;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        if (end == i) return std::nullopt;
        parts.push_back(rest.substr(i, end - i));
        if (end == rest.size()) return parts;
        i = end + 1;
    }
}

bool inside(const fs::path& p, const fs::path& root) {
    fs::path rel = p.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

struct FoundEntry {
    std::optional<std::string> name;  // the host name of the one match
    bool ambiguous = false;           // two entries match
};

// The existing entry of dir that DOS sees under the 8.3 name, regardless of case.
FoundEntry findEntry(const fs::path& dir, const std::string& name) {
    FoundEntry found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (upper(entry) != name || !inDosView(entry)) continue;
        if (found.name) found.ambiguous = true;
        found.name = entry;
    }
    return found;
}

MappedName refuse(uint16_t error) { return MappedName{std::nullopt, {}, error, {}}; }
MappedName device(const std::string& base) { return MappedName{std::nullopt, {}, 0, trimmed(base)}; }

}  // namespace

MappedName mapDosName(const fs::path& root, const std::string& dosName) {
    std::string rest = dosName;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(rest[0])) != 'C') return refuse(dosErrorPathNotFound);
        rest = rest.substr(2);
    }
    if (!std::all_of(rest.begin(), rest.end(), validCharacter)) return refuse(dosErrorPathNotFound);
    auto parts = splitComponents(rest);
    if (!parts) return refuse(dosErrorPathNotFound);

    std::error_code ec;
    fs::path jail = fs::canonical(root, ec);
    if (ec) return refuse(dosErrorPathNotFound);
    fs::path current = jail;
    fs::path entry = jail;
    std::vector<fs::path> parents;
    for (size_t i = 0; i < parts->size(); ++i) {
        const std::string& part = (*parts)[i];
        bool last = i + 1 == parts->size();
        if (part == ".") {
            entry = current;
            continue;
        }
        if (part == "..") {
            if (parents.empty()) return refuse(dosErrorPathNotFound);
            current = entry = parents.back();
            parents.pop_back();
            continue;
        }
        EightThree form = eightThree(part);
        if (!form.valid) return refuse(last ? dosErrorFileNotFound : dosErrorPathNotFound);
        if (isDeviceName(form.base)) return last ? device(form.base) : refuse(dosErrorPathNotFound);
        FoundEntry found = findEntry(current, form.name());
        if (found.ambiguous) return refuse(dosErrorAccessDenied);
        fs::path next = current / found.name.value_or(form.name());
        entry = next;
        if (fs::is_symlink(fs::symlink_status(next, ec))) {
            // Followed here and checked, so the host never follows it later.
            next = fs::canonical(next, ec);
            if (ec || !inside(next, jail)) {
                MappedName none = refuse(last ? dosErrorFileNotFound : dosErrorPathNotFound);
                none.entry = entry;
                none.outsideLink = last;
                return none;
            }
        }
        if (!last && !fs::is_directory(fs::status(next, ec))) return refuse(dosErrorPathNotFound);
        parents.push_back(current);
        current = next;
    }
    return MappedName{current, entry, 0, {}};
}

}  // namespace sim
