; 10 SYS2064: returns to BASIC, leaving an IRQ handler of its own that starts CIA 2's timer as it
; begins: an NMI comes inside the IRQ handler and returns into it, and the IRQ handler goes on being
; busy. The main line is BASIC's.
!source "sys2064.a"
!source "hang-busy-irq.a"
        lda #<nmi
        sta $0318
        lda #>nmi
        sta $0319
        lda #$7f
        sta $dd0d
        lda #$20
        sta $dd04
        lda #$00
        sta $dd05
        lda #$81
        sta $dd0d
        +take_irq irq, old_irq
        rts
irq     lda #$19                ; load the latch and start, one shot
        sta $dd0e
        +busy_irq old_irq
nmi     pha
        lda $dd0d
        pla
        rti
old_irq !word 0
