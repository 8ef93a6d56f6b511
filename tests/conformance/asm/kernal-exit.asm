; The test KERNAL's interrupt exit at $FEBC: an IRQ entered through the KERNAL with A, X and Y set
; leaves its handler by JMP $FEBC, which must give them back and return. Reports the exit's cycles
; (from its first to the first of the interrupted code), or $FF when a register came back wrong.
!source "kernal-timing.a"

main    jsr quiet
        lda #<exit_handler
        sta $0314
        lda #>exit_handler
        sta $0315
        jsr border
        lda #1
        sta $dc04
        lda #0
        sta $dc05
        lda #$81
        sta $dc0d
        lda #$19
        sta $dc0e
        lda #$11
        ldx #$22
        ldy #$33
        cli
        nop
        sta back_a              ; 4 cycles, the interrupt returns here
        stx back_x              ; 4
        sty back_y              ; 4
        lda stopwatch           ; read in its 4th cycle
        sei
        sta after
        lda back_a
        cmp #$11
        bne wrong
        lda back_x
        cmp #$22
        bne wrong
        lda back_y
        cmp #$33
        bne wrong
        lda before
        sec
        sbc after
        sbc #13 + 16            ; the handler's cycles after its read, and the ones above
        sta $d7ff
        jmp *
wrong   lda #$ff
        sta $d7ff
        jmp *

exit_handler
        lda $dc0d
        lda stopwatch           ; read in its 4th cycle
        sta before              ; 4
        lda #0                  ; 2
        tax                     ; 2
        tay                     ; 2
        jmp $febc               ; 3: 13 after the read

back_a  !byte 0
back_x  !byte 0
back_y  !byte 0
