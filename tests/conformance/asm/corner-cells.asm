; Clears the screen, puts a reverse space (a glyph all set) in row 0, column 0 and an "A" in
; column 1, both white, waits some frames so that whole frames show them, then reports.
* = $c000
        ldx #0
clear   lda #$20
        sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $0700,x
        lda #$00
        sta $d800,x
        sta $d900,x
        sta $da00,x
        sta $db00,x
        inx
        bne clear
        lda #$a0
        sta $0400
        lda #$01
        sta $0401
        sta $d800
        sta $d801
        ldy #0
wait    ldx #0
inner   dex
        bne inner
        dey
        bne wait
        lda #$00
        sta $d7ff
        jmp *
