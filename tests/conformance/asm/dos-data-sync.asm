; Drive code for the test DOS's controller tests, run as an execute job from buffer 2 ($0500): $F50A
; (the job's header, then its data block's sync) with the first byte after it at $0541 and Y at
; $0540; $F556 with X set around it to $0542 and the first byte after that sync at $0543.
!cpu 6502
        * = $0500
        ldy #$ff
        jsr $f50a
        sty $0540
        bvc *
        clv
        lda $1c01
        sta $0541
        ldx #$5a
        ldy #$a5
        jsr $f556
        stx $0542
        sty $0544
        bvc *
        clv
        lda $1c01
        sta $0543
        lda #$01
        jmp $f969
