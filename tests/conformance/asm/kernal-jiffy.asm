; The free KERNAL's own interrupt, reached through the test KERNAL's IRQ entry and $0314's default,
; still counts the jiffy clock. Reports 0 once it moved, 1 when it stood still for about 15 frames.
!source "kernal-timing.a"

main    cli
        lda $a2
        ldx #0
        ldy #0
-       cmp $a2
        bne moved
        dex
        bne -
        dey
        bne -
        lda #1
        sta $d7ff
        jmp *
moved   lda #0
        sta $d7ff
        jmp *
