; A 32 KB 1581 ROM for the monitor's drive chip reports: after reset a subroutine sets the CIA's port B
; (DDRB $3A, PRB $20: bus driver off) and gives the floppy controller track $12, sector $03 and the
; command $D0 (force interrupt); then the processor waits in a loop.
!cpu 6510
* = $8000
reset:
        sei
        ldx #$ff
        txs
        jsr setup
idle:
        jmp idle
setup:
        lda #$3a
        sta $4003
        lda #$20
        sta $4001
        lda #$12
        sta $6001
        lda #$03
        sta $6002
        lda #$d0
        sta $6000
        rts
* = $fffa
        !word reset, reset, reset
