| Site block of the third game's stand-in: every patch instruction of that
| game at its address, grouped into small routines the probes call.
#include "standin.inc"

    .section .sites,"a"
sites_base:
| Song request: note the song number, play it.
    AT 0x822
music:
    move.w  %d0,0xFF1010
    jsr     (song).l
    bra.w   1f
    AT 0x896
1:  rts

    AT 0x18CE
start_campaign:
    move.l  #1,0xFF10C0
    rts

    AT 0x6ABC
flight_a:
    addq.w  #1,FLIGHT_COUNT
    rts

    WS_FIRST 0x8F46, 0x8FA6, 0x8FAC

    AT 0x9376
flight_b:
    addq.w  #1,FLIGHT_COUNT
    rts

    WS_THIRD 0x93D0, 16, 321, 0x942A, 0x9436, 0x9446, 0x9482, 0x948E, 0x94A4, 0x94B0

    WS_SECOND 0x9592, 0x95B0, 0x95BC, 0x95E6, 0x95FE

    AT 0xCAAC
damage:
    movea.l %a1,%a5
    rts

    AT 0xD880
strafe_mul_a:
    muls.w  #345,%d0
    rts

    AT 0xDADE
strafe_mul_b:
    muls.w  #345,%d0
    rts

    AT 0xDD9C
strafe_right:
    move.l  #3072,%d0
    rts

    AT 0xDDBA
strafe_left:
    move.l  #-3072,%d0
    rts

    AT 0xF438
fire:
    move.l  %d0,12(%a3)
    rts

| Map scale per campaign: 4 (world pixels to map pixels).
    AT 0x0BBCA2
    .rept 16
    .word   4
    .endr
    OBJECTIVES 0x0C360E, 10, 2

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
    PROBE strafe_mul_a
    PROBE strafe_mul_b
    PROBE strafe_right
    PROBE strafe_left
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
    .asciz  "RUVOL STAND-IN"
