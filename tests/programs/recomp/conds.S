| Every condition test straight after each operation whose flags the
| translation keeps aside (logic, add, subtract, compare, shifts by a
| constant; byte, word and long) and after one that sets them at once, on
| all pairs of edge operands. Bcc outcomes build a bit mask in A1 that goes
| to memory, and every Scc result is stored, so a wrong condition shows in
| the registers, the bus log and RAM.
    .macro bit c
    b\c\().s 1f
    lea     1(%a1),%a1
1:  adda.l  %a1,%a1
    .endm

    .macro sc c, mn, ops
    move.l  %d5,%d0
    move.l  %d6,%d1
    \mn     \ops
    s\c     %d2
    move.b  %d2,(%a2)
    .endm

    .macro conds mn, ops
    suba.l  %a1,%a1
    move.l  %d5,%d0
    move.l  %d6,%d1
    movea.l %d6,%a4
    \mn     \ops
    bit hi
    bit ls
    bit cc
    bit cs
    bit ne
    bit eq
    bit vc
    bit vs
    bit pl
    bit mi
    bit ge
    bit lt
    bit gt
    bit le
    move.l  %a1,(%a2)
    sc hi, \mn, "\ops"
    sc ls, \mn, "\ops"
    sc cc, \mn, "\ops"
    sc cs, \mn, "\ops"
    sc ne, \mn, "\ops"
    sc eq, \mn, "\ops"
    sc vc, \mn, "\ops"
    sc vs, \mn, "\ops"
    sc pl, \mn, "\ops"
    sc mi, \mn, "\ops"
    sc ge, \mn, "\ops"
    sc lt, \mn, "\ops"
    sc gt, \mn, "\ops"
    sc le, \mn, "\ops"
    .endm

    .text
    .globl main
main:
    lea     0xFF0000,%a2
    | The 11 x 11 pairs of edge values (first operand, second operand).
    .irp a,0,1,0x7F,0x80,0xFF,0x8000,0xFFFF,0x7FFFFFFF,0x80000000,0xFFFFFFFF,0x00018001
    .irp b,0,1,0x7F,0x80,0xFF,0x8000,0xFFFF,0x7FFFFFFF,0x80000000,0xFFFFFFFF,0x00018001
    move.l  #\a,%d5
    move.l  #\b,%d6
    jsr     cases
    .endr
    .endr
    move.w  #1,0xEF0000
    rts

    | One small subroutine per operation keeps each translated routine small.
cases:
    jsr     case0
    jsr     case1
    jsr     case2
    jsr     case3
    jsr     case4
    jsr     case5
    jsr     case6
    jsr     case7
    jsr     case8
    jsr     case9
    jsr     case10
    jsr     case11
    jsr     case12
    jsr     case13
    jsr     case14
    jsr     case15
    jsr     case16
    jsr     case17
    jsr     case18
    jsr     case19
    jsr     case20
    jsr     case21
    jsr     case22
    jsr     case23
    jsr     case24
    jsr     case25
    jsr     case26
    jsr     case27
    jsr     case28
    jsr     case29
    jsr     case30
    jsr     case31
    jsr     case32
    jsr     case33
    jsr     case34
    jsr     case35
    jsr     case36
    jsr     case37
    jsr     case38
    jsr     case39
    jsr     case40
    jsr     case41
    jsr     case42
    jsr     case43
    jsr     case44
    jsr     case45
    jsr     case46
    jsr     case47
    jsr     case48
    jsr     case49
    jsr     case50
    jsr     case51
    jsr     case52
    jsr     case53
    jsr     case54
    jsr     case55
    jsr     case56
    jsr     case57
    rts
case0:
    conds add.b, "%d0,%d1"
    rts
case1:
    conds add.w, "%d0,%d1"
    rts
case2:
    conds add.l, "%d0,%d1"
    rts
case3:
    conds addq.b, "#1,%d1"
    rts
case4:
    conds addq.w, "#1,%d1"
    rts
case5:
    conds addq.l, "#1,%d1"
    rts
case6:
    conds sub.b, "%d0,%d1"
    rts
case7:
    conds sub.w, "%d0,%d1"
    rts
case8:
    conds sub.l, "%d0,%d1"
    rts
case9:
    conds subq.b, "#1,%d1"
    rts
case10:
    conds subq.w, "#1,%d1"
    rts
case11:
    conds subq.l, "#1,%d1"
    rts
case12:
    conds cmp.b, "%d0,%d1"
    rts
case13:
    conds cmp.w, "%d0,%d1"
    rts
case14:
    conds cmp.l, "%d0,%d1"
    rts
case15:
    conds cmpi.w, "#0x8000,%d1"
    rts
case16:
    conds cmpa.w, "%d0,%a4"
    rts
case17:
    conds cmpa.l, "%d0,%a4"
    rts
case18:
    conds neg.b, "%d1"
    rts
case19:
    conds neg.w, "%d1"
    rts
case20:
    conds neg.l, "%d1"
    rts
case21:
    conds and.b, "%d0,%d1"
    rts
case22:
    conds and.w, "%d0,%d1"
    rts
case23:
    conds and.l, "%d0,%d1"
    rts
case24:
    conds or.b, "%d0,%d1"
    rts
case25:
    conds or.w, "%d0,%d1"
    rts
case26:
    conds or.l, "%d0,%d1"
    rts
case27:
    conds eor.b, "%d0,%d1"
    rts
case28:
    conds eor.w, "%d0,%d1"
    rts
case29:
    conds eor.l, "%d0,%d1"
    rts
case30:
    conds not.l, "%d1"
    rts
case31:
    conds tst.b, "%d1"
    rts
case32:
    conds tst.w, "%d1"
    rts
case33:
    conds tst.l, "%d1"
    rts
case34:
    conds move.b, "%d0,%d1"
    rts
case35:
    conds move.w, "%d0,%d1"
    rts
case36:
    conds move.l, "%d0,%d1"
    rts
case37:
    conds clr.w, "%d1"
    rts
case38:
    conds swap, "%d1"
    rts
case39:
    conds ext.w, "%d1"
    rts
case40:
    conds ext.l, "%d1"
    rts
case41:
    conds mulu.w, "%d0,%d1"
    rts
case42:
    conds muls.w, "%d0,%d1"
    rts
case43:
    conds lsl.b, "#1,%d1"
    rts
case44:
    conds lsl.w, "#8,%d1"
    rts
case45:
    conds lsl.l, "#3,%d1"
    rts
case46:
    conds lsr.b, "#8,%d1"
    rts
case47:
    conds lsr.l, "#1,%d1"
    rts
case48:
    conds asr.b, "#1,%d1"
    rts
case49:
    conds asr.w, "#8,%d1"
    rts
case50:
    conds asr.l, "#5,%d1"
    rts
case51:
    conds rol.b, "#8,%d1"
    rts
case52:
    conds rol.w, "#1,%d1"
    rts
case53:
    conds rol.l, "#4,%d1"
    rts
case54:
    conds ror.b, "#8,%d1"
    rts
case55:
    conds ror.w, "#3,%d1"
    rts
case56:
    conds ror.l, "#1,%d1"
    rts
case57:
    conds asl.l, "#1,%d1"
    rts
