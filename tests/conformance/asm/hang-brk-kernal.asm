; 10 SYS2064: a busy IRQ handler of its own, the stack started anew at its top, then a BRK taken by
; the KERNAL's own BRK path, which ends in BASIC: the BRK handler never returns.
!source "sys2064.a"
!source "hang-busy-irq.a"
        +take_irq irq, old_irq
        ldx #$ff
        txs
        brk
irq     +busy_irq old_irq
old_irq !word 0
