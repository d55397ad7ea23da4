/* SPDX-License-Identifier: GPL-2.0-or-later */
/* FLASHLDR.EXE: a two-paragraph MZ header written here, then the load image.
   The image is linked at offset 0 of its own segment (CS = DS = ES = SS).
   Order inside the image: code, constant tables and data, the 512-byte stack,
   then programState, which must be in the file as zero bytes, padded to a
   paragraph; the first byte after it is the first image buffer. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

headerBytes = 32;
stackBytes = 512;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                             /* "MZ" */
        SHORT(fileBytes % 512)                    /* bytes in the last page */
        SHORT((fileBytes + 511) / 512)            /* pages, the last one partial */
        SHORT(0)                                  /* relocations: none */
        SHORT(headerBytes / 16)                   /* header paragraphs */
        SHORT(0)                                  /* minimum extra paragraphs */
        SHORT(0xFFFF)                             /* maximum: all DOS has */
        SHORT(0)                                  /* SS, relative to the load segment */
        SHORT(stackTop)                           /* SP */
        SHORT(0)                                  /* checksum */
        SHORT(_start)                             /* IP */
        SHORT(0)                                  /* CS, relative */
        SHORT(0x1C)                               /* relocation table offset */
        SHORT(0)                                  /* overlay */
        FILL(0)
        . = headerBytes;
    }

    .image 0 : AT(headerBytes)
    {
        . = DEFINED(codePadding) ? codePadding : 0;   /* the bench's padded copy */
        KEEP(*(.text.startup))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        /* Every zero-initialised object but programState, which goes last. */
        *(.bss .bss.[!p]* .bss.p[!r]* .bss.pr[!o]* .bss.pro[!g]* .bss.prog[!r]*
          .bss.progr[!a]* .bss.progra[!m]* .bss.program[!S]* .bss.programS[!t]*
          .bss.programSt[!a]* .bss.programSta[!t]* .bss.programStat[!e]*
          .bss.programState?* COMMON)
        . = ALIGN(32);              /* programState's own alignment: no gap after the stack */
        stackBottom = .;
        . += stackBytes;
        stackTop = .;
        KEEP(*(.bss.programState))
        . = ALIGN(16);
        loadImageEnd = .;
    } =0                            /* gaps are zero, not NOP padding */

    fileBytes = headerBytes + loadImageEnd;
    loadImageBytes = loadImageEnd;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.group) }
}

ASSERT(loadImageEnd <= 0x10000, "the load image must fit its one segment")
