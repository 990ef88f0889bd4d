| Returns at once: the machine finishes within its first frame.
    .include "head.inc"
main:
    rts
