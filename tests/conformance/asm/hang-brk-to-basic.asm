; 10 SYS2064: a busy IRQ handler of its own, the stack started anew at its top, then a BRK whose
; vector ($0316) leads to BASIC's warm start: the BRK handler never returns, and the code it runs is
; BASIC's idle loop, the busy IRQ handler nested in it.
!source "sys2064.a"
!source "hang-busy-irq.a"
        +take_irq irq, old_irq
        lda #<to_basic
        sta $0316
        lda #>to_basic
        sta $0317
        ldx #$ff
        txs
        brk
to_basic jmp ($a002)
irq     +busy_irq old_irq
old_irq !word 0
