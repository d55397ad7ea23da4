// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/floppy/floppy_readme.h"

#include <sstream>
#include <vector>

#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace {

// Writes the floppy's read-me from a few facts about the BIOS image, and gets the image's name
// back out of such a text. readmeText joins three blocks of lines in reading order: the
// introduction, the numbered steps and the meaning of other results. The way back rests on one
// line of the introduction, which starts with the constant below and has a comma right after the
// name; writer and reader share that constant, so a change to the line's layout must be made on
// both sides. The key sequences come from one helper, so that the steps and the recovery advice
// agree.
constexpr const char* imageLineStart = "Image: ";

// The keys that clear the name field whatever it holds: End puts the cursor
// after the name, Ctrl+Home deletes everything before the cursor.
constexpr const char* clearField = "End  Ctrl+Home  ";

// entry is the key that picks the operation: 1 backs up, 2 verifies, 3 uploads. keys("BACKUP.BIN",
// '1') gives "   Keys:  1  Enter  End  Ctrl+Home  A:\BACKUP.BIN  Enter  Y". The first ten
// characters are the label, a width results() counts on when it cuts the label off.
std::string keys(const std::string& name, char entry) {
    return std::string("   Keys:  ") + entry + "  Enter  " + clearField + "A:\\" + name + "  Enter  Y";
}

std::vector<std::string> introduction(const ReadmeFacts& f) {
    // The "Image: " line among these is read back by readmeImageName, which ends the name at the
    // first comma, so the name must hold none. No line before it may start with "Image: ", as the
    // first such line is the one taken.
    std::vector<std::string> lines = {
        "FLASHLDR: backing up and rewriting the BIOS of the Dudez Zurari \"Zirozuvo-2\"",
        "",
        "On this floppy: FLASHLDR.EXE (the program), " + f.imageName + " (the new BIOS image)",
        "and this file. The program is for that board and no other.",
        std::string(imageLineStart) + f.imageName + ", " + withCommas(f.imageBytes) + " bytes",
        "",
        "SHA-256 sums, as sha256sum prints them: compare the first with the sum the",
        "BIOS's maker publishes; the second is the part after the upload.",
        "  " + f.imageSha256 + "  " + f.imageName,
    };
    // Without a sum for the part this line is left out, while the text above still speaks of a
    // second sum.
    if (!f.partSha256.empty())
        lines.push_back("  " + f.partSha256 + "  the part after the upload (131,072 bytes)");
    // A separate list, because the line above may or may not come between the two. Its elements
    // are std::string since one of them is put together with the image's name.
    const std::string rest[] = {
        "",
        "DOS first. The program runs under DOS with nothing loaded: no memory",
        "manager (EMM386 and the like), no resident programs. Either make this floppy",
        "from an image of a real DOS boot floppy (flashsim --make-floppy with",
        "--boot-floppy), or on a DOS machine put DOS on a floppy with FORMAT A: /S or",
        "SYS A:, or boot the hard disk's MS-DOS 6 clean: press F5 when \"Starting",
        "MS-DOS...\" shows, then run the program from this floppy.",
        "",
        "Writing the floppy image to a disk: dd if=FLOPPY.IMG of=DEVICE bs=512",
        "conv=fsync (DEVICE the drive's own device), then read it back with",
        "flashsim --check-floppy DEVICE " + f.imageName + ", which judges only the floppy's own",
        "sectors. A USB floppy drive writes 1.44 MB and 720 KB disks, not 1.2 MB or",
        "360 KB ones.",
        "",
        "How to read the steps. A \"Keys:\" line lists keys to press one after",
        "another, set apart by two spaces: Enter, End and Ctrl+Home are those keys",
        "(Ctrl+Home: hold Ctrl, press Home); anything else is typed as it stands.",
        "\"Shows:\" is the Result line the program then shows. The Filename field",
        "shows the last name used, with the cursor after it: End, then Ctrl+Home,",
        "clears it. After the name, Enter, then Y to commence; any other key cancels.",
        "",
    };
    lines.insert(lines.end(), std::begin(rest), std::end(rest));
    return lines;
}

// The order is what protects the board: the backup is made, compared with the part and tried in a
// preflight before the upload replaces the old BIOS. BACKUP.BIN is typed in steps 2 and 3, named
// in step 4 and needed again by results(), so a new name must be changed in all of them. Only the
// preflight and the upload use the image's own name.
std::vector<std::string> steps(const ReadmeFacts& f) {
    return {
        "1. At the DOS prompt type A:\\FLASHLDR and press Enter. Read the warning,",
        "   then accept it:",
        "   Keys:  o  k  Enter",
        "2. Backup: the part copied into A:\\BACKUP.BIN.",
        keys("BACKUP.BIN", '1'),
        "   Shows: \"Backup completed successfully.\"",
        "   If it asks \"Backup file already exists.  Overwrite? (y/n)\", a backup is",
        "   there: Y replaces it, any other key keeps it. Press a key to go on:",
        "   Keys:  Enter",
        "   Copy BACKUP.BIN to another disk and keep it: it is the only way back to",
        "   the board's own BIOS.",
        "3. Verify: the backup compared with the part.",
        keys("BACKUP.BIN", '2'),
        "   Shows: \"Flash compared OK with backup file.\"",
        "   Keys:  Enter",
        "4. Preflight, on the computer this floppy was made on: copy BACKUP.BIN",
        "   there and run  flashsim --preflight " + f.imageName + " --flash BACKUP.BIN",
        "   Go on only if its verdict says \"it fits\" (exit 0, or 3 once you have",
        "   read the warnings).",
        "5. Upload: the new BIOS into the part. Touch nothing until a result shows.",
        keys(f.imageName, '3'),
        "   Shows: \"Success.  The new BIOS is installed in Flash.\"",
        "   Press a key: the machine restarts. Set the BIOS set-up again (the",
        "   program cleared the CMOS RAM).",
        "",
    };
}

std::vector<std::string> results() {
    // In the recovery advice substr(10) drops the label from keys(), because an Enter that leaves
    // the result on show has to come first under the same label. The line reads "   Keys:  Enter
    // 3  Enter  End  Ctrl+Home  A:\BACKUP.BIN  Enter  Y". If the label in keys() changes its
    // width, the 10 must follow.
    return {
        "What the other results mean, and what to do:",
        "- \"Disk error.  Backup file not generated.\": the backup could not be",
        "  written (disk full, write-protected); an old backup is as it was. Make",
        "  room or use another floppy, and back up again.",
        "- \"Failure!  Backup file does NOT match Flash image.\": the file is not the",
        "  part. Check the name; back up again.",
        "- \"Disk error.  Compare was not completed.\", \"Incomplete.  Backup file",
        "  cannot be found.\": the file could not be read, or is not there.",
        "- \"Not installed.  BIOS file cannot be found.\", \"Disk error.  The BIOS was",
        "  not installed.\", \"Not installed.  BIOS filesize is wrong.\": nothing was",
        "  changed. Check the name and the file.",
        "- \"Not installed.  Original bios image unchanged.\": the upload failed and",
        "  the old BIOS is back in the part. Find out why before you try again.",
        "- \"Not installed.  Flash NOT restored - do not reboot!\": the part holds",
        "  neither BIOS. Do not switch off or restart. Upload A:\\BACKUP.BIN:",
        "   Keys:  Enter  " + keys("BACKUP.BIN", '3').substr(10),
        "   Shows: \"Success.  The new BIOS is installed in Flash.\"",
        "  Your own BIOS is back; press a key to restart. If it ends in \"Flash NOT",
        "  restored\" again, upload A:\\BACKUP.BIN again; do not restart.",
    };
}

}  // namespace

std::string readmeText(const ReadmeFacts& facts) {
    std::string text;
    // Nothing is put between the blocks here: the blank lines come from the empty last line of the
    // introduction and of the steps.
    for (const auto& part : {introduction(facts), steps(facts), results()})
        for (const std::string& line : part) text += line + "\r\n";
    return text;
}

// Gives nothing when no line starts with "Image: " or when the first that does has no comma; later
// lines are not tried then.
std::optional<std::string> readmeImageName(const std::string& text) {
    std::istringstream lines(text);
    // getline splits at LF and leaves the CR on the line, which does no harm, as the name ends at
    // a comma well before it.
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(imageLineStart, 0) != 0) continue;
        // The first comma is the one after the name; those in the size come later. In "Image:
        // NEW.BIN, 131,072 bytes" it stands at 14 and the start takes 7, so the 7 characters
        // NEW.BIN are returned.
        const size_t end = line.find(',');
        if (end == std::string::npos) return std::nullopt;
        return line.substr(std::string(imageLineStart).size(), end - std::string(imageLineStart).size());
    }
    return std::nullopt;
}

}  // namespace flashsim
