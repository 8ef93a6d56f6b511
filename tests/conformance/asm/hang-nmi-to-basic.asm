; 10 SYS2064: a busy IRQ handler of its own, the stack started anew at its top, then an NMI whose
; handler never returns: it lets IRQs in and jumps to BASIC's warm start, with no TXS of its own.
; Nothing brings the stack pointer back to the top, where the NMI found it, so the handler stays open
; for the rest of the run; the code it runs is BASIC's idle loop, the busy IRQ handler nested in it.
!source "sys2064.a"
!source "hang-busy-irq.a"
        +take_irq irq, old_irq
        +take_nmi nmi, $0040
        ldx #$ff
        txs
        +start_nmi_timer
        jmp *
nmi     lda $dd0d
        cli
        jmp ($a002)
irq     +busy_irq old_irq
old_irq !word 0
