; 10 SYS2064: returns to BASIC, leaving an NMI on its way, three frames later. The handler lets the
; KERNAL's IRQs in, waits until $02 is set (the test sets it as the budget's last frame begins), keeps
; the processor busy for two thirds of that frame and returns into BASIC's idle loop: a handler
; entered some fifty frames before the frame that counts, with IRQ handlers nested in it since, and
; left inside that frame.
!source "sys2064.a"
        lda #0
        sta $02
        lda #<nmi
        sta $0318
        lda #>nmi
        sta $0319
        lda #$7f
        sta $dd0d
        lda #$ff
        sta $dd04
        sta $dd05
        lda #$81
        sta $dd0d
        lda #$19                ; load the latch and start, one shot
        sta $dd0e
        rts
nmi     pha
        txa
        pha
        tya
        pha
        cli
-       lda $02
        beq -
        ldy #10
--      ldx #0
---     dex
        bne ---
        dey
        bne --
        lda $dd0d
        pla
        tay
        pla
        tax
        pla
        rti
