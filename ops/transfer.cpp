// SPDX-License-Identifier: GPL-2.0-or-later
// Loading an image file: open, size, read in DOS pieces, close.
#include "ops/transfer.h"

#include "console/panels.h"
#include "platform/binding.h"

namespace {

// Reads imageSize bytes of the open file (at offset 0) into workImage.
bool readImageFile(uint16_t handle) {
    uint32_t remaining = programState.imageSize;
    uint32_t offset = 0;
    do {
        const uint16_t count = remaining >= dosPieceBytes ? uint16_t(dosPieceBytes)
                                                          : static_cast<uint16_t>(remaining);
        remaining -= count;
        const DosResult read = dos().readFile(handle, workImageSegment(offset), count);
        if (read.failed || read.value != count)
            return false;
        offset += dosPieceBytes;
    } while (remaining != 0);
    return true;
}

// The failure panel to show, or null when the file is in workImage.
const TextGroup* loadOpenFile(uint16_t handle, const ImageFileRule& rule) {
    BoundDos& d = dos();
    const DosSize size = d.seekEnd(handle);
    if (size.failed || !rule.sizeFits(size.size)) {
        d.closeFile(handle);
        return size.failed ? rule.diskError : rule.sizeWrong;
    }
    programState.imageSize = size.size;
    d.seekStart(handle);
    const bool read = readImageFile(handle);
    d.closeFile(handle);
    return read ? nullptr : rule.diskError;
}

}  // namespace

// DOS tells a device from a file by bit 7 of the handle's device
// information; a handle it cannot tell about is no file either.
DosResult openFileOnly(const char* name) {
    BoundDos& d = dos();
    const DosResult opened = d.openRead(name);
    if (opened.failed)
        return opened;
    const DosResult information = d.deviceInformation(opened.value);
    if (!information.failed && (information.value & dosDeviceBit) == 0)
        return opened;
    d.closeFile(opened.value);
    return {true, dosErrorAccessDenied};
}

bool loadImageFile(const char* name, const ImageFileRule& rule) {
    const DosResult opened = openFileOnly(name);
    const TextGroup* failure = nullptr;
    if (opened.failed)
        failure = opened.value == dosErrorFileNotFound ? rule.notFound : rule.diskError;
    else
        failure = loadOpenFile(opened.value, rule);
    if (failure)
        showResult(*failure);
    return failure == nullptr;
}
