| Start-up code for our own console test programs: the 68000 vector table,
| a cartridge header, and a reset routine that sets up C (data copied to work
| RAM, bss cleared) and calls main. Every vector but reset and the level-6
| autovector points at a stop loop, so a stray exception is easy to spot.
    .section .vectors,"a"
    .globl _vectors
_vectors:
    .long __stack_top           | 0 initial SSP
    .long _start                | 1 reset PC
    .rept 28
    .long _unexpected           | 2-29 bus error ... level-5 autovector
    .endr
    .long vblank_handler        | 30 level-6 autovector (0x78)
    .rept 33
    .long _unexpected           | 31-63
    .endr

    .section .header,"a"
    .ascii "SEGA MEGA DRIVE "
    .ascii "(C)VANTOR 2026  "
    .fill 48,1,0x20             | domestic name
    .fill 48,1,0x20             | overseas name
    .ascii "GM 00000000-00"
    .word 0
    .fill 16,1,0x20
    .long 0, __rom_end - 1
    .long 0xFF0000, 0xFFFFFF
    .fill 12,1,0x20
    .fill 12,1,0x20
    .fill 40,1,0x20
    .ascii "JUE             "

    .section .text.start,"ax"
    .globl _start
_start:
    move.w  #0x2700,%sr
    lea     __stack_top,%sp
    lea     __data_load,%a0
    lea     __data_start,%a1
    lea     __data_end,%a2
1:  cmp.l   %a2,%a1
    bcc.s   2f
    move.w  (%a0)+,(%a1)+
    bra.s   1b
2:  lea     __bss_start,%a1
    lea     __bss_end,%a2
3:  cmp.l   %a2,%a1
    bcc.s   4f
    clr.w   (%a1)+
    bra.s   3b
4:  jsr     main
    .globl _halt
_halt:
    bra.s   _halt

    .globl _unexpected
_unexpected:
    bra.s   _unexpected

    .weak vblank_handler
vblank_handler:
    rte
