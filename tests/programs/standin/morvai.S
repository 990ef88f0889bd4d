| Site block of the second game's stand-in: every patch instruction of that
| game at its address, grouped into small routines the probes call.
#include "standin.inc"

    .section .sites,"a"
sites_base:
| Song request: hold the sound CPU bus, play, release it.
    AT 0x12EC
music:
    move.w  #0x100,0xA11100
    jsr     (song).l
    bra.s   1f
    AT 0x1304
1:  move.w  #0,0xA11100
    HERE 0x130C
    rts

    AT 0x38C90
start_campaign:
    move.l  #1,0xFF10B0
    rts

    AT 0x3D412
flight_a:
    addq.w  #1,FLIGHT_COUNT
    rts

    WS_FIRST 0x4017E, 0x401DE, 0x401E4

    AT 0x405AE
flight_b:
    addq.w  #1,FLIGHT_COUNT
    rts

    WS_THIRD 0x40608, 16, 321, 0x40662, 0x4066E, 0x4067E, 0x406BA, 0x406C6, 0x406DC, 0x406E8

    WS_SECOND 0x407CA, 0x407E8, 0x407F4, 0x4081E, 0x40836

    AT 0x429B8
damage:
    movea.l %a1,%a5
    rts

    AT 0x43660
strafe_mul:
    muls.w  #300,%d0
    rts

    AT 0x43872
strafe_right:
    move.l  #3072,%d0
    rts

    AT 0x43890
strafe_left:
    move.l  #-3072,%d0
    rts

| Strafe shift: both offsets divided by four.
    AT 0x44300
strafe_shift:
    asr.l   #2,%d2
    HERE 0x44302
    asr.l   #2,%d3
    rts

    AT 0x44BD4
fire:
    move.l  %d0,12(%a3)
    rts

    OBJECTIVES 0x0EBF84, 9, 2

    .text
    RECORDERS effect, song

    .globl standin_start_campaign
| void standin_start_campaign(void): the campaign the game starts with.
standin_start_campaign:
    jsr     (start_campaign).l
    rts

    .globl standin_probe, standin_fly, standin_title, standin_ws_third, standin_fire, standin_hit
| void standin_probe(unsigned long site)
standin_probe:
    move.l  4(%sp),%d0
    PROBE music
    PROBE start_campaign
    PROBE flight_a
    PROBE ws_first
    PROBE flight_b
    PROBE ws_third
    PROBE ws_second
    PROBE damage
    PROBE strafe_mul
    PROBE strafe_right
    PROBE strafe_left
    PROBE strafe_shift
    PROBE fire
    rts

| void standin_ws_third(level, cam, d2, a2): the level start's camera
| limits through the game's third widescreen routine (A0 level header,
| A1 camera object).
standin_ws_third:
    movem.l %d2/%a2,-(%sp)
    movea.l 12(%sp),%a0
    movea.l 16(%sp),%a1
    move.l  20(%sp),%d2
    movea.l 24(%sp),%a2
    jsr     (ws_third).l
    movem.l (%sp)+,%d2/%a2
    rts

| void standin_fly(void): one pass of the flight loop.
standin_fly:
    jsr     (flight_a).l
    rts

| void standin_fire(shooter, weapon): a shot through the fire site
| (A0 shooter, A3 weapon).
standin_fire:
    move.l  %a3,-(%sp)
    movea.l 8(%sp),%a0
    movea.l 12(%sp),%a3
    moveq   #1,%d0
    jsr     (fire).l
    movea.l (%sp)+,%a3
    rts

| long standin_hit(target, source, damage): a hit through the damage site
| (A1 target, A4 source, D0 damage); returns the damage it leaves in D0.
standin_hit:
    movem.l %a4-%a5,-(%sp)
    movea.l 12(%sp),%a1
    movea.l 16(%sp),%a4
    move.l  20(%sp),%d0
    jsr     (damage).l
    ext.l   %d0
    movem.l (%sp)+,%a4-%a5
    rts

    .section .rodata
standin_title:
    .asciz  "MORVAI STAND-IN"
