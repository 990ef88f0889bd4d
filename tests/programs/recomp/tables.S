| Code-pointer tables that static discovery resolves without hints: a
| pointer table the code only copies to work RAM and calls through there,
| word offsets after a JSR d8(PC,Dn), and a long table held in an address
| register and indexed. Result at 0xFF8000.
    .text
    .globl main
main:
    moveq   #0,%d5
    lea     tb_ptrs,%a0
    lea     0xFF9000,%a1
    moveq   #2,%d0
1:  move.l  (%a0)+,(%a1)+
    dbra    %d0,1b
    lea     0xFF9000,%a2
    moveq   #2,%d7
2:  movea.l (%a2)+,%a0
    jsr     (%a0)
    dbra    %d7,2b
    moveq   #0,%d1
3:  move.w  %d1,%d0
    add.w   %d0,%d0
    move.w  tb_words(%pc,%d0.w),%d0
    jsr     tb_words(%pc,%d0.w)
    addq.w  #1,%d1
    cmp.w   #3,%d1
    bne.s   3b
    lea     tb_longs,%a3
    moveq   #0,%d1
4:  move.w  %d1,%d0
    lsl.w   #2,%d0
    movea.l 0(%a3,%d0.w),%a0
    jsr     (%a0)
    addq.w  #1,%d1
    cmp.w   #2,%d1
    bne.s   4b
    move.l  %d5,0xFF8000
    move.w  #1,0xEF0000
    rts
tb_words:
    .word   tw0 - tb_words, tw1 - tb_words, tw2 - tb_words
tw0:
    addq.l  #1,%d5
    rts
tw1:
    addq.l  #2,%d5
    rts
tw2:
    addq.l  #4,%d5
    rts
th0:
    add.l   #0x10,%d5
    rts
th1:
    add.l   #0x20,%d5
    rts
th2:
    add.l   #0x40,%d5
    rts
tl0:
    add.l   #0x100,%d5
    rts
tl1:
    add.l   #0x200,%d5
    rts
    .p2align 2
tb_ptrs:
    .long   th0, th1, th2
tb_longs:
    .long   tl0, tl1
