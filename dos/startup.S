# SPDX-License-Identifier: GPL-2.0-or-later
# Entry from DOS, the two DOS handlers and the one road into the BIOS and DOS
# services. Everything here runs in real mode with CS = DS = ES = SS, the
# load segment, which is what the compiled code assumes.
        .code16
        .section .text.startup, "ax"

        .globl  _start
_start:
        cli
        cld
        movw    %cs, %ax
        movw    %ax, %ss
        movl    $stackTop, %esp         # the upper half must be clear: offsets are 32-bit
        movw    %es, %bx                # DOS hands over the PSP segment in ES (and DS)
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %bx, %eax               # first argument in EAX (-mregparm=3)
        calll   dosEntry
1:      hlt                             # dosEntry never returns
        jmp     1b

# Interrupt 23h: tell DOS to go on. The far return drops the flags that the
# interrupt pushed, so the cleared carry reaches DOS.
        .globl  breakHandler
breakHandler:
        clc
        lretw   $2

# Interrupt 24h: fail the DOS call in progress.
        .globl  criticalErrorHandler
criticalErrorHandler:
        movb    $3, %al
        iretw

# void callInterruptNN(ServiceRegisters* regs), the pointer in EAX (-mregparm=3)
# Loads the 16-bit registers and DS/ES from the record, raises the interrupt and
# stores them back with the flags. Every 32-bit register is saved around it:
# the compiled code keeps values in the upper halves, which a BIOS may not.
# BP carries the stub that raises the interrupt; none of the services used
# takes BP.
#
# The record's layout, ServiceRegisters in services.h: a word each, at these
# offsets (tests/dos/service_record_test.cpp holds the two to each other).
        .set    recordAx, 0
        .set    recordBx, 2
        .set    recordCx, 4
        .set    recordDx, 6
        .set    recordSi, 8
        .set    recordDi, 10
        .set    recordDs, 12
        .set    recordEs, 14
        .set    recordFlags, 16
        .macro  SERVICE name, vector
        .section .text.\name, "ax"
        .globl  \name
\name:
        pushw   $1f
        jmp     serviceGate
1:      int     $\vector
        retw
        .endm

        SERVICE callInterrupt10, 0x10
        SERVICE callInterrupt16, 0x16
        SERVICE callInterrupt21, 0x21

        .section .text.serviceGate, "ax"
serviceGate:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %ax                     # the record
        movw    %ax, %bx
        movw    %sp, %bp
        movw    38(%bp), %bp            # the stub: 2 (record) + 4 (ds, es) + 32 (pushal)
        movw    recordAx(%bx), %ax
        movw    recordCx(%bx), %cx
        movw    recordDx(%bx), %dx
        movw    recordSi(%bx), %si
        movw    recordDi(%bx), %di
        movw    recordEs(%bx), %es
        pushw   recordDs(%bx)
        movw    recordBx(%bx), %bx
        popw    %ds
        callw   *%bp
        pushfw
        pushw   %ds
        pushw   %bx
        movw    %ss, %bx                # SS is still ours
        movw    %bx, %ds
        movw    %sp, %bp
        movw    6(%bp), %bx             # the record again
        movw    %ax, recordAx(%bx)
        movw    %cx, recordCx(%bx)
        movw    %dx, recordDx(%bx)
        movw    %si, recordSi(%bx)
        movw    %di, recordDi(%bx)
        movw    %es, recordEs(%bx)
        movw    0(%bp), %ax
        movw    %ax, recordBx(%bx)
        movw    2(%bp), %ax
        movw    %ax, recordDs(%bx)
        movw    4(%bp), %ax
        movw    %ax, recordFlags(%bx)
        addw    $8, %sp
        popw    %es
        popw    %ds
        popal
        addw    $2, %sp                 # the stub
        retl
