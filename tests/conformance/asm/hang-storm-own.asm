; 10 SYS2064: banks the ROMs out, takes the IRQ vector at $FFFE in the RAM beneath, and lets CIA 1's
; timer A interrupt without ever acknowledging it: the handler is entered again at each RTI and the
; main line never runs again.
!source "sys2064.a"
        sei
        lda #$35
        sta $01
        lda #<irq
        sta $fffe
        lda #>irq
        sta $ffff
        lda #$7f
        sta $dc0d
        lda #$40
        sta $dc04
        lda #$00
        sta $dc05
        lda #$11                ; load the latch and start, continuous
        sta $dc0e
        lda #$81
        sta $dc0d
        cli
main    inc $d021
        jmp main
irq     inc $d020
        rti
