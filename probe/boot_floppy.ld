/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The probe's boot floppy, a raw 1.44 MB image: the boot sector (linked at
   07C0:0000), then the machine probe's load image from the second sector on,
   linked at offset 0 of its own segment (CS = DS = ES = SS) and laid out as
   dos/flashldr.ld lays out PROBEPC.EXE's, byte for byte: code, constant
   tables and data, the 512-byte stack, padded to a paragraph; the first byte
   after it is the probe's transfer buffer. The rest of the disk is zeros. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(bootSector)

sectorBytes = 512;
floppyBytes = 1474560;
stackBytes = 512;
bootLoadSegment = 0x0800;       /* linear 0x8000, above the boot sector and its stack */

SECTIONS
{
    /* Both at offset 0 of their own segments (the boot sector runs as
       07C0:0000), one after the other on the disk. */
    OVERLAY 0 : AT(0)
    {
        .boot
        {
            KEEP(*(.boot))
            . = sectorBytes - 2;
            SHORT(0xAA55)                 /* the BIOS boots only a sector that ends so */
        }

        .image
        {
            KEEP(*(.text.startup))
            *(.text .text.*)
            *(.rodata .rodata.*)
            *(.data .data.*)
            *(.bss .bss.* COMMON)
            . = ALIGN(32);
            stackBottom = .;
            . += stackBytes;
            stackTop = .;
            . = ALIGN(16);
            loadImageEnd = .;
        } =0
    }

    /* Whole sectors are read: the bytes past the image are the disk's zeros. */
    imageSectors = (loadImageEnd + sectorBytes - 1) / sectorBytes;

    .pad : AT(floppyBytes - 1) { BYTE(0) }   /* the image's last byte: the file is the whole disk */

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.group) }
}

ASSERT(SIZEOF(.boot) == sectorBytes, "the boot sector must be one sector")
ASSERT(loadImageEnd <= 0x10000, "the load image must fit its one segment")
