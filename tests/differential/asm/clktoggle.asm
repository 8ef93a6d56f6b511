; C64 side of the echo check: pulls and releases CLK through $DD00 sixteen times and after each
; change stores the DATA line ($DD00 bit 7, 1 = released) at $C100 onwards; $C0FF counts the samples.
* = $C000
        sei
        lda #$00
        sta $C0FF
        ldx #$00
next    lda #$17                ; CLK out (bit 4) pulls CLK; VIC bank bits kept
        sta $DD00
        jsr settle
        lda $DD00
        and #$80
        sta $C100,x
        inx
        lda #$07                ; CLK released
        sta $DD00
        jsr settle
        lda $DD00
        and #$80
        sta $C100,x
        inx
        stx $C0FF
        cpx #32
        bne next
done    jmp done

settle  ldy #40
wait    dey
        bne wait
        rts
