; JSR $E536 with a colour in A, as programs written for the original KERNAL clear the screen: every
; cell a space in that colour, the colour the cursor's, the cursor home. Reports 0, or the number of
; the first check that failed.
!source "kernal-timing.a"

main    ldx #0
-       lda #$01
        sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $06e8,x
        lda #$0e
        sta $d800,x
        sta $d900,x
        sta $da00,x
        sta $dae8,x
        inx
        bne -
        lda #5
        jsr $e536
        ldy #1
-       lda $0400,x
        and $0500,x
        and $0600,x
        and $06e8,x
        cmp #$20
        bne failed
        inx
        bne -
        iny
-       lda $d800,x
        and $d900,x
        and $da00,x
        and $dae8,x
        and #$0f
        cmp #5
        bne failed
        inx
        bne -
        iny
        lda $0286
        cmp #5
        bne failed
        iny
        lda $d3
        ora $d6
        bne failed
        ldy #0
failed  sty $d7ff
        jmp *
