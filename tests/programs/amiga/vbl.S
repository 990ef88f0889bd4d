| Counts vertical blanks: a level-3 handler adds one to the word at 0x1100
| for each VERTB and acknowledges it; the main loop never returns.
    .include "head.inc"
main:
    lea     CUSTOM,%a5
    lea     vbl(%pc),%a0
    move.l  %a0,(LEVEL3).w
    move.w  #0xC020,INTENA(%a5)
    move.w  #0x2000,%sr
loop:
    bra.s   loop
vbl:
    move.w  INTREQR(%a5),%d0
    btst    #5,%d0
    beq.s   1f
    addq.w  #1,(0x1100).l
1:
    move.w  #0x0070,INTREQ(%a5)
    rte
