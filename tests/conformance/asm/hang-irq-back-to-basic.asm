; 10 SYS2064: points the KERNAL's IRQ vector at a busy handler of its own and returns to BASIC. The
; handler runs every frame, but the main line is BASIC's: not a hang of the program's own.
!source "sys2064.a"
!source "hang-busy-irq.a"
        +take_irq irq, old_irq
        rts
irq     +busy_irq old_irq
old_irq !word 0
