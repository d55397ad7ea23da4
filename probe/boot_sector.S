# SPDX-License-Identifier: GPL-2.0-or-later
# The boot floppy's first sector. The BIOS loads it at 0000:7C00 and jumps to
# it with the drive in DL. It reads the machine probe's load image, which
# follows it on the disk (imageSectors sectors from cylinder 0, head 0,
# sector 2 on), one sector at a time with interrupt 13h, to
# bootLoadSegment:0000, and jumps to the image's start with ES = 0: no PSP,
# so no DOS. A sector that will not read ends the boot with a message on the
# screen and on the debug console port, and a halt.
        .code16
        .section .boot, "ax"

        .set    sectorsPerTrack, 18     # 1.44 MB: 80 cylinders, 2 heads, 18 sectors
        .set    heads, 2
        .set    readAttempts, 3         # a floppy read may fail once while the motor spins up
        .set    sectorParagraphs, 32
        .set    debugConsolePort, 0xE9
        .set    bootSegment, 0x07C0     # the sector at linear 0x7C00, linked at offset 0

        .globl  bootSector
bootSector:
        ljmp    $bootSegment, $1f       # CS = 07C0 whether the BIOS jumped to 0000:7C00 or 07C0:0000
1:      cli
        movw    $bootSegment, %ax
        movw    %ax, %ds
        xorw    %ax, %ax
        movw    %ax, %ss
        movw    $0x7C00, %sp
        sti
        cld
        movw    $bootLoadSegment, %ax
        movw    %ax, %es
        xorw    %bx, %bx                # ES:BX: where the next sector goes
        movw    $imageSectors, %si      # sectors still to read
        movw    $0x0002, %cx            # CH cylinder 0, CL sector 2
        xorb    %dh, %dh                # head 0; DL is the boot drive
nextSector:
        movw    $readAttempts, %di
readSector:
        movw    $0x0201, %ax            # read one sector
        int     $0x13
        jnc     sectorRead
        xorb    %ah, %ah                # reset the drive, then try again
        int     $0x13
        decw    %di
        jnz     readSector
        jmp     readFailed
sectorRead:
        movw    %es, %ax
        addw    $sectorParagraphs, %ax
        movw    %ax, %es
        incb    %cl
        cmpb    $sectorsPerTrack, %cl
        jbe     2f
        movb    $1, %cl
        incb    %dh
        cmpb    $heads, %dh
        jb      2f
        xorb    %dh, %dh
        incb    %ch
2:      decw    %si
        jnz     nextSector
        xorw    %ax, %ax
        movw    %ax, %es
        ljmp    $bootLoadSegment, $_start

readFailed:
        movw    $failedText, %si
3:      lodsb
        testb   %al, %al
        jz      4f
        outb    %al, $debugConsolePort
        movb    $0x0E, %ah              # teletype output, page 0
        xorw    %bx, %bx
        int     $0x10
        jmp     3b
4:      cli
        hlt
        jmp     4b

failedText:
        .asciz  "boot: the probe could not be read from the floppy\r\n"
