| Straight lines of instructions on the real runtime, where translated code
| counts a whole line at its head: registers, work RAM and ROM inline, and
| inside the same lines what lets the runtime look - HV counter reads, pad
| reads, VDP register writes that let a pending interrupt in and shut it
| out again - with status-register writes between them. Frames of many
| lengths put the vertical blank, the frame start and the interrupt at
| every place in each line.
    .text
    .globl main, vblank_handler
main:
    lea     0xC00004,%a5
    lea     0xC00008,%a4
    lea     0xFF9000,%a3
    lea     table(%pc),%a2
    lea     0xFF8040,%a6
    move.w  #0x8104,(%a5)
    move.w  #0x2000,%sr
    moveq   #0,%d0
    moveq   #0,%d1
    moveq   #0,%d2
    moveq   #0,%d3
    moveq   #0,%d4
1:  addq.l  #1,%d0
    move.l  %d0,%d1
    lsl.l   #3,%d1
    eor.l   %d0,%d1
    add.l   %d1,%d2
    ror.l   #7,%d2
    sub.w   %d0,%d3
    swap    %d3
    add.l   %d2,%d3
    not.w   %d1
    or.l    %d1,%d4
    rol.w   #2,%d4
    move.w  #0x8124,(%a5)
    add.l   %d2,%d3
    move.w  (%a4),%d5
    move.w  %d5,(%a3)+
    eor.w   %d5,%d2
    move.l  %d2,(%a6)
    add.l   (%a6),%d4
    move.b  0xA10003,%d6
    add.b   %d6,%d4
    move.w  #0x8104,(%a5)
    move.w  %d0,%d7
    andi.w  #7,%d7
    add.w   %d7,%d7
    add.w   0(%a2,%d7.w),%d3
    move.l  %d3,4(%a6)
    move.w  #0x2700,%sr
    addq.w  #1,%d1
    move.w  #0x8124,(%a5)
    subq.w  #1,%d1
    move.w  #0x2000,%sr
    addq.l  #1,%d2
    move.w  #0x8104,(%a5)
    cmpa.l  #0xFF9800,%a3
    bcs.s   2f
    lea     0xFF9000,%a3
2:  move.l  %d0,0xFF8000
    bra     1b

table:
    .word   3, 1, 4, 1, 5, 9, 2, 6

| Placed where its address, read as code in the vector table, still
| disassembles cleanly for the 68000-only check.
    .p2align 8
vblank_handler:
    move.w  0xC00008,0xFF8020
    addq.l  #1,0xFF8004
    rte
