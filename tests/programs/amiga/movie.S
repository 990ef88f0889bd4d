| A small movie: a 320 x 64 picture of two planes is copied by the blitter
| from the data hunk (raw planes after a 16-byte header: 4 colour words,
| then the planes) to chip RAM at 0x40000, shown through a copper list that
| sets the window, fetch, planes and colours, and every frame a bar of width
| 4 words is blitted into plane 0 at a row that moves down one line a
| frame. D4 = frames to run before returning (0 runs forever); D5 = extra
| full-screen blits per frame (a busy program).
    .include "head.inc"
    .set    PLANES, 0x40000
    .set    PLANE_BYTES, 40*64
main:
    lea     CUSTOM,%a5
    move.l  data_ptr(%pc),%a0
    | colours
    lea     (0x3000).l,%a1
    move.w  (%a0)+,%d0
    move.w  %d0,(0x1300).l
    move.w  %d0,%d1
    move.w  (%a0)+,%d2
    move.w  (%a0)+,%d3
    move.w  (%a0)+,%d6
    addq.l  #8,%a0                  | rest of the header
    | copy both planes with the blitter (A to D, minterm 0xF0)
    move.l  #0x09F00000,BLTCON0(%a5)
    move.l  #0xFFFFFFFF,BLTAFWM(%a5)
    move.l  %a0,BLTAPT(%a5)
    move.l  #PLANES,BLTDPT(%a5)
    move.l  #0,BLTAMOD(%a5)
    move.w  #(128<<6)+20,BLTSIZE(%a5)
    | copper list: display registers, plane pointers, colours
    move.l  #0x008E2C81,(%a1)+
    move.l  #0x00902CC1,(%a1)+
    move.l  #0x00920038,(%a1)+
    move.l  #0x009400D0,(%a1)+
    move.l  #0x01002200,(%a1)+
    move.l  #0x01080000,(%a1)+
    move.l  #0x010A0000,(%a1)+
    move.l  #0x00E00004,(%a1)+
    move.l  #0x00E20000,(%a1)+
    move.l  #0x00E40004,(%a1)+
    move.l  #0x00E60000+PLANE_BYTES,(%a1)+
    move.w  #0x0180,(%a1)+
    move.w  %d1,(%a1)+
    move.w  #0x0182,(%a1)+
    move.w  %d2,(%a1)+
    move.w  #0x0184,(%a1)+
    move.w  %d3,(%a1)+
    move.w  #0x0186,(%a1)+
    move.w  %d6,(%a1)+
    move.l  #0x6C01FFFE,(%a1)+      | line 108: colour 0 turns white
    move.l  #0x01800FFF,(%a1)+
    move.l  #0xFFFFFFFE,(%a1)+
    move.l  #0x3000,COP1LC(%a5)
    move.w  #0x8380,DMACON(%a5)
    moveq   #0,%d7                  | frames done
frame:
    | wait for the next vertical blank by polling
1:  move.w  INTREQR(%a5),%d0
    btst    #5,%d0
    beq.s   1b
    move.w  #0x0020,INTREQ(%a5)
    addq.l  #1,%d7
    move.l  %d7,(0x1304).l
    | the moving bar: row (frames & 63) of plane 0, words 8-11 set
    move.l  %d7,%d0
    andi.l  #63,%d0
    mulu.w  #40,%d0
    addi.l  #PLANES+16,%d0
    move.l  #0x01FF0000,BLTCON0(%a5) | D only, minterm 0xFF
    move.l  %d0,BLTDPT(%a5)
    move.w  #(1<<6)+4,BLTSIZE(%a5)
    | busy work: D5 full-screen copies of plane 1 onto itself
    move.l  %d5,%d1
2:  tst.l   %d1
    beq.s   3f
    move.l  #0x09F00000,BLTCON0(%a5)
    move.l  #PLANES+PLANE_BYTES,BLTAPT(%a5)
    move.l  #PLANES+PLANE_BYTES,BLTDPT(%a5)
    move.w  #(64<<6)+20,BLTSIZE(%a5)
    subq.l  #1,%d1
    bra.s   2b
3:
    tst.l   %d4
    beq.s   frame
    cmp.l   %d4,%d7
    blt.s   frame
    rts
