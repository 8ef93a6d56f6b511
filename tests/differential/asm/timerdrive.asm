; A 1541 ROM that starts VIA 1 timer 1 once in one-shot mode with latch 3 and then counts at $10
; every interrupt flag it sees, acknowledging each through IFR without writing the timer again.
via1_t1cl = $1804
via1_t1ch = $1805
via1_acr  = $180B
via1_ifr  = $180D

* = $C000
        !fill $2000, $EA
* = $E000
reset   sei
        ldx #$FF
        txs
        lda #$00
        sta $10
        sta via1_acr
        lda #$03
        sta via1_t1cl
        lda #$00
        sta via1_t1ch
poll    lda via1_ifr
        and #$40
        beq poll
        inc $10
        lda #$40
        sta via1_ifr
        jmp poll
        !fill $FFFA - *, $EA
        !word reset, reset, reset
