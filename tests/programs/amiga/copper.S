| A copper list that waits for line 100 and sets COPER (INTREQ bit 4); the
| level-3 handler stores VHPOSR at 0x1200 when it sees COPER, and counts
| such interrupts at 0x1202. Runs forever.
    .include "head.inc"
main:
    lea     CUSTOM,%a5
    lea     (0x3000).l,%a0
    move.l  #0x6401FFFE,(%a0)+      | WAIT line 100
    move.l  #0x009C8010,(%a0)+      | MOVE INTREQ = set COPER
    move.l  #0xFFFFFFFE,(%a0)+
    move.l  #0x3000,COP1LC(%a5)
    lea     irq(%pc),%a0
    move.l  %a0,(LEVEL3).w
    move.w  #0xC010,INTENA(%a5)
    move.w  #0x2000,%sr
loop:
    bra.s   loop
irq:
    move.w  INTREQR(%a5),%d0
    btst    #4,%d0
    beq.s   1f
    move.w  VHPOSR(%a5),(0x1200).l
    addq.w  #1,(0x1202).l
1:
    move.w  #0x0070,INTREQ(%a5)
    rte
