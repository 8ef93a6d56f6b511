; 10 SYS2064: returns to BASIC, leaving an NMI on its way, three frames later. The handler lets the
; KERNAL's IRQs in, waits until $02 is set (the test sets it as the budget's last frame begins), keeps
; the processor busy for two thirds of that frame and returns into BASIC's idle loop: a handler
; entered some fifty frames before the frame that counts, with IRQ handlers nested in it since, and
; left inside that frame.
!source "sys2064.a"
!source "hang-busy-irq.a"
        lda #0
        sta $02
        +take_nmi nmi, $ffff
        +start_nmi_timer
        rts
nmi     pha
        txa
        pha
        tya
        pha
        cli
-       lda $02
        beq -
        +busy
        lda $dd0d
        pla
        tay
        pla
        tax
        pla
        rti
