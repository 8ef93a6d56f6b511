; 10 SYS2064: an NMI whose handler sets the stack lower than where the NMI found it, lets the
; KERNAL's IRQs in and loops in its own code: the handler never returns, and the loop it runs is the
; program's.
!source "sys2064.a"
!source "hang-busy-irq.a"
        +take_nmi nmi, $0040
        +start_nmi_timer
        jmp *
nmi     lda $dd0d
        ldx #$80
        txs
        cli
loop    inc $d020
        jmp loop
