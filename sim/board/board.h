// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual 430FX board: memory, ports and the flash window, processor state,
// the run's ending, counts, violations and the access trace. One object per run;
// the native program and the emulated 386 drive the same object.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/board/board_config.h"
#include "sim/board/files_read.h"
#include "sim/board/part_activity.h"
#include "sim/board/run_end.h"

namespace sim {

class KeyFeeder;

// The first MiB, and the board's memory in all: 16 MiB, the rest above 1 MiB
// reached with A20 open (through flat access).
enum : uint32_t { ramBytes = 0x100000, installedRamBytes = 0x1000000 };

// The descriptor table that gives flat access: limit 0x000F (two entries),
// and entry 1 a writable data segment with base 0 and a 4 GiB limit.
constexpr uint16_t flatTableLimit = 0x000F;
constexpr uint8_t flatDataDescriptor[8] = {0xFF, 0xFF, 0, 0, 0, 0x93, 0x8F, 0};

struct BoardCounts {
    uint64_t ioDelay = 0;
    uint64_t flushCaches = 0;
    std::vector<uint32_t> eraseAddresses;  // physical address of each Erase Confirm
    uint64_t programmed = 0;               // bytes programmed (data writes after 0x40/0x10)
    uint64_t statusReads = 0;
    uint64_t dosCallsWithInterruptsOff = 0;
    uint64_t steps = 0;                    // port and non-RAM memory accesses
    uint64_t serviceCalls = 0;             // BIOS and DOS services; with steps, against the limit
    uint64_t screenWrites = 0;             // text video memory cells written by the program
    uint64_t eraseEndsAt = 0;              // clock reading when the last erase is done; ~0: never
    PartActivity part;                     // since the program last waited for a key
    FilesRead filesRead;                   // fed by the DOS reads

    uint64_t partChanges() const { return eraseAddresses.size() + programmed; }
};

class Board {
public:
    explicit Board(const BoardConfig& config);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Port I/O; width is 1, 2 or 4 bytes. A 16-bit write to 0xEB is the delay.
    uint32_t portIn(uint16_t port, int width);
    void portOut(uint16_t port, uint32_t value, int width);

    // Physical memory, the whole 32-bit space: RAM below 16 MiB (with A20 closed,
    // address bit 20 is forced low), the flash window at the top, open bus
    // (all ones) elsewhere.
    uint32_t memRead(uint32_t address, int width);
    void memWrite(uint32_t address, uint32_t value, int width);

    // The first MiB, shared with the emulator and the simulated DOS and BIOS.
    uint8_t* ram();

    // Processor state.
    bool interrupts() const;
    void setInterrupts(bool on);     // checks the window byte when they come on
    bool protectedMode() const;
    void flatAccessEntered();        // a correct descriptor table was loaded
    bool flatAccess() const;
    void flushCaches();
    void halt();                     // ends the run with halt (interrupts off) or waits

    // The run's ending: the first ending set wins.
    void end(RunEnd how, int exitCode = 0);
    RunEnd ended() const;
    int exitCode() const;
    void violation(const std::string& what);  // records it and ends the run
    const std::vector<std::string>& violations() const;
    void setMaxSteps(uint64_t steps);
    // A BIOS or DOS service call counts against the limit as an access does:
    // a program polling the keyboard forever touches no port. False when the
    // call ends the run at the limit: the service then does nothing.
    bool serviceCall();

    // Keystrokes typed while interrupts are off land in the 8042 as scan codes.
    void kbcReceiveScanCode(uint8_t scanCode);
    void setKeyFeeder(KeyFeeder* feeder);  // told when the program polls the 8042 for a key
    // The same for anything else (tests); setKeyFeeder installs feeder->onWait().
    // setKeyFeeder lives in a file of its own, so that a program using only
    // this hook needs no KeyFeeder.
    void setKeyWaitHandler(std::function<void()> handler);
    // The program waits for a key: the work on the part so far is done.
    void keyWaited();

    // Reports.
    BoardCounts& counts();
    std::vector<uint8_t> flashContents() const;
    std::vector<uint8_t> cmosContents() const;
    uint8_t xbcs() const;
    bool a20() const;
    uint16_t cursorCell() const;               // from the CRT controller of the current adapter
    void setCursorCellQuietly(uint16_t cell);  // the BIOS mode set: both adapters, no trace, no count
    uint16_t cursorShape() const;              // start register high, end register low
    void setCursorShapeQuietly(uint16_t shape);  // the BIOS cursor-shape service, as above
    const std::vector<uint8_t>& floppyWrites() const;  // values written to 0x3F2 and 0x372, in order
    bool nmiMasked() const;
    uint64_t microseconds() const;             // simulated time
    void setTrace(std::FILE* out);             // one line per access, as the board tool documents
    void traceDosCall(const std::string& what);  // a note line "# what" (not an access)

    struct Devices;
    Devices& devices();

private:
    uint32_t splitRead(uint32_t address, int width, uint32_t misalignment);

    Devices* devices_;
};

}  // namespace sim
