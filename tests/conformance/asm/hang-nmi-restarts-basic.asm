; 10 SYS2064: a busy IRQ handler of its own, then an NMI whose handler never returns: it starts the
; stack anew and jumps to BASIC's warm start. The main line is BASIC's from then on. The NMI comes
; with 64 bytes pushed, deeper than anything after it goes: its handler is left only by the stack
; pointer climbing past that level, never by coming back to it.
!source "sys2064.a"
!source "hang-busy-irq.a"
        +take_irq irq, old_irq
        +take_nmi nmi, $0040
        ldx #64
-       pha
        dex
        bne -
        +start_nmi_timer
        jmp *
nmi     lda $dd0d
        ldx #$ff
        txs
        cli
        jmp ($a002)
irq     +busy_irq old_irq
old_irq !word 0
