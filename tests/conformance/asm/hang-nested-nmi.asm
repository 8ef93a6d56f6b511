; 10 SYS2064: returns to BASIC, leaving an IRQ handler of its own that starts CIA 2's timer as it
; begins: an NMI comes inside the IRQ handler and returns into it, and the IRQ handler goes on being
; busy. The main line is BASIC's.
!source "sys2064.a"
!source "hang-busy-irq.a"
        +take_nmi nmi, $0020
        +take_irq irq, old_irq
        rts
irq     +start_nmi_timer
        +busy_irq old_irq
nmi     pha
        lda $dd0d
        pla
        rti
old_irq !word 0
