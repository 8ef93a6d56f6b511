; Drive code for the test DOS's controller tests, run as a jump job from buffer 2 ($0500): the
; header's eight GCR bytes from $0540 to $24-$2B, $F497 called with VIA 1's timer 2 counting, the
; five bytes it leaves at $16-$1A to $0548 and the timer to $0550.
!cpu 6502
        * = $0500
        ldx #7
-       lda $0540,x
        sta $24,x
        dex
        bpl -
        lda #$ff
        sta $1808
        sta $1809
        jsr $f497
        lda $1808
        sta $0550
        lda $1809
        sta $0551
        ldx #4
-       lda $16,x
        sta $0548,x
        dex
        bpl -
        lda #$01
        sta $02
        rts
