; A 16-byte fetch from REU $000300 to $D000 armed for $FF00 (command $81). The program waits at a
; checkpoint until the test lets it go, then maps RAM over I/O, writes $FF00, clears the first
; moved byte, writes $FF00 again (the trigger is used up) and maps I/O back.
!source "reu_common.a"
        * = $c000
        +takeOver
        lda #$00
        sta REU_C64LO
        lda #$d0
        sta REU_C64HI
        lda #$00
        sta REU_REULO
        lda #$03
        sta REU_REUMID
        lda #$00
        sta REU_BANK
        sta REU_LENHI
        sta REU_CONTROL
        lda #16
        sta REU_LENLO
        lda #$81
        sta REU_COMMAND
        sta $feff               ; writes elsewhere start nothing
        lda #$43
        sta CHECKPOINT
wait    lda GO
        beq wait

        lda #$34
        sta $01
        sta $ff00
        lda #0
        sta $d000
        sta $ff00
        lda #$35
        sta $01
        +finish
