| Calls through function pointers no static analysis can see: the handler
| addresses are computed at run time into a work-RAM table and reached by
| JSR (An); one handler calls on through a pointer of its own, one calls
| translated code, one runs long enough for frames to end and interrupts to
| arrive inside it, and a JMP (An) goes to code that branches back into
| translated code. Results from 0xFF8000.
    .text
    .globl main, vblank_handler, fp_call_site, fp_jump_site, fp_inner_site
    .globl fp_h0, fp_h1, fp_h2, fp_h3, fp_tail, fp_back
main:
    move.w  #0x8164,0xC00004
    move.w  #0x2000,%sr
    moveq   #0,%d4
    moveq   #0,%d5
    bsr     fp_common
    | The table: fp_h0 + 0, 32, 64.
    lea     0xFF9000,%a2
    moveq   #0,%d1
1:  lea     fp_h0,%a0
    adda.l  %d1,%a0
    move.l  %a0,(%a2)+
    add.l   #32,%d1
    cmp.l   #96,%d1
    bne.s   1b
    move.w  #200,%d6
2:  lea     0xFF9000,%a2
    moveq   #2,%d7
3:  movea.l (%a2)+,%a0
fp_call_site:
    jsr     (%a0)
    dbra    %d7,3b
    dbra    %d6,2b
    | Never taken (d5 is not 0 here); makes fp_back translated code.
    tst.l   %d5
    beq.s   fp_back
    movea.l 0xFF9000,%a0
    adda.w  #(fp_tail - fp_h0),%a0
fp_jump_site:
    jmp     (%a0)
fp_back:
    move.l  %d5,0xFF8000
    move.l  %d4,0xFF8004
    move.w  #1,0xEF0000
    rts

fp_common:
    add.l   #0x100,%d4
    rts

vblank_handler:
    addq.l  #1,0xFF8008
    rte

    .p2align 5
fp_h0:
    addq.l  #1,%d5
    bsr     fp_common
    rts
    .p2align 5
fp_h1:
    addq.l  #2,%d5
    move.w  #300,%d0
4:  addq.l  #1,0xFF8010
    dbra    %d0,4b
    rts
    .p2align 5
fp_h2:
    addq.l  #4,%d5
    movea.l 0xFF9000,%a1
    adda.w  #(fp_h3 - fp_h0),%a1
fp_inner_site:
    jsr     (%a1)
    rts
    .p2align 5
fp_h3:
    add.l   #16,%d5
    rts
fp_tail:
    addq.l  #8,%d5
    bra.w   fp_back
