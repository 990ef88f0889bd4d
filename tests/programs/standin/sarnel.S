| Site block of the first game's stand-in: every patch instruction of that
| game at its address, grouped into small routines the probes call.
#include "standin.inc"

    .section .sites,"a"
sites_base:
    AT 0x2EC2
start_campaign:
    move.l  #1,0xFF1098
    rts

| The scene routine: keeps SR, notes the scene record, waits for the
| vertical-blank flag, restores SR.
    AT 0x5994
scene:
    move.w  %sr,-(%sp)
    bra.w   1f
    AT 0x59C8
1:  move.l  %a1,0xFF0208
    bra.w   2f
    AT 0x5B9C
2:  bclr    #0,0xFF0220
    HERE 0x5BA4
    btst    #0,0xFF0220
    HERE 0x5BAC
    beq.s   2b
    bra.w   3f
    AT 0x5D0C
3:  move.w  (%sp)+,%sr
    rts

| Music context: with Z clear the song call is skipped.
    AT 0x5E36
music_ctx:
    bne.s   1f
    jsr     (music).l
1:  rts

    AT 0x764E
flight_a:
    addq.w  #1,FLIGHT_COUNT
    rts

| Sound effect request: mask the number, play it, keep D1/A0.
    AT 0x88F8
sfx:
    movem.l %d1/%a0,-(%sp)
    HERE 0x88FC
    andi.l  #0x3F,%d0
    HERE 0x8902
    jsr     (effect).l
    HERE 0x8908
    movem.l (%sp)+,%d1/%a0
    rts
    HERE 0x890E
music:
    ext.l   %d0
    jsr     (song).l
    bra.w   1f
    AT 0x89A4
1:  rts

    AT 0xA6F6
damage:
    btst    #1,0xFF1038
    rts

    WS_FIRST 0xB394, 0xB3F4, 0xB3FA

    WS_SECOND 0xBA0A, 0xBA22, 0xBA2E, 0xBA54, 0xBA6C

    WS_THIRD 0xBADC, 14, 320, 0xBB2C, 0xBB38, 0xBB48, 0xBB84, 0xBB90, 0xBBA6, 0xBBB2

    AT 0xBCBC
flight_b:
    addq.w  #1,FLIGHT_COUNT
    rts

    AT 0xC74C
strafe_mul:
    muls.w  #128,%d0
    rts

    AT 0xCA4E
strafe_right:
    move.l  #3072,%d0
    rts

    AT 0xCA66
strafe_left:
    move.l  #-3072,%d0
    rts

    AT 0xD678
sfx_event:
    move.w  18(%a4),%d0
    rts

    AT 0xF068
    RECORDERS effect, song

    OBJECTIVES 0x03018C, 4, 3

| The weapon table: 18 records of 30 bytes. Rows 0-2 are the player's gun,
| Hydra and Hellfire; rows 3 and 4 are the turret's bullets (the bullet
| signature first); row 5, without it, the turret's missile.
    AT 0x95F86
weapon_table:
    .fill   30*3,1,0
    .long   0x00FF25DA
    .fill   26,1,0
    .long   0x00FF25DA
    .fill   26,1,0
    .fill   30*13,1,0

    .text
    .globl standin_start_campaign
| void standin_start_campaign(void): the campaign the game starts with.
standin_start_campaign:
    jsr     (start_campaign).l
    rts

    .globl standin_probe, standin_fly, standin_title, standin_ws_third, standin_shot, standin_hit
| void standin_probe(unsigned long site)
standin_probe:
    move.l  4(%sp),%d0
    PROBE start_campaign
    PROBE scene
    PROBE music_ctx
    PROBE flight_a
    PROBE sfx
    PROBE music
    PROBE damage
    PROBE ws_first
    PROBE ws_second
    PROBE ws_third
    PROBE flight_b
    PROBE strafe_mul
    PROBE strafe_right
    PROBE strafe_left
    PROBE sfx_event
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

| void standin_scene(record): the scene routine with A1 the record.
    .globl standin_scene
standin_scene:
    movea.l 4(%sp),%a1
    jsr     (scene).l
    rts

| void standin_fly(void): one pass of the flight loop.
standin_fly:
    jsr     flight_a
    rts

| void standin_shot(effect, record): a weapon's sound request, as the game
| makes it when a weapon fires: D0 the effect, A4 the weapon record.
standin_shot:
    move.l  %a4,-(%sp)
    move.l  8(%sp),%d0
    movea.l 12(%sp),%a4
    jsr     (sfx).l
    movea.l (%sp)+,%a4
    rts

| long standin_hit(target, source, damage): a hit through the damage site
| (A1 target, A4 source, D0 damage); returns the damage it leaves in D0.
standin_hit:
    move.l  %a4,-(%sp)
    movea.l 8(%sp),%a1
    movea.l 12(%sp),%a4
    move.l  16(%sp),%d0
    jsr     (damage).l
    ext.l   %d0
    movea.l (%sp)+,%a4
    rts

    .section .rodata
standin_title:
    .asciz  "SARNEL STAND-IN"
