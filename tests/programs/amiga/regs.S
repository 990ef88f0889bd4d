| Stores what it was started with: D0-D7 and A4-A6 at 0x1000, the stack
| pointer, the status word, the return address and the vector of level 3
| at 0x1040; then the relocated pointer slots at 0x1060.
    .include "head.inc"
main:
    movem.l %d0-%d7,(0x1000).l
    move.l  %a4,(0x1020).l
    move.l  %a5,(0x1024).l
    move.l  %a6,(0x1028).l
    move.l  %sp,(0x1040).l
    move.w  %sr,(0x1044).l
    move.l  (%sp),(0x1048).l
    move.l  (LEVEL3).w,(0x104C).l
    move.l  data_ptr(%pc),(0x1060).l
    move.l  self_ptr(%pc),(0x1064).l
    move.l  data_ptr(%pc),%a0
    move.l  (%a0),(0x1068).l
    rts
