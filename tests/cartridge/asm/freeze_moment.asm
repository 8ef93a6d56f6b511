; Bank 0 of a counting freezer's test image: one 8 KB chip at $8000. The KERNAL finds CBM80 and starts
; it: it copies a loop into RAM below $1000 and runs it with the screen on, so bad lines steal the bus.
; The loop selects 8K with bank 1 and keeps incrementing a byte of bank 1's ROM window: the INC reads
; the ROM and writes the C64 RAM beneath, which only the 8K map gives. The NMI vector in this chip's
; last page points at a handler that stays put, so the test sees where the vector led.

!source "quiet.a"

LOOP    = $0c00
TARGET  = $9f00         ; INC TARGET,X with X = $10: the ROM byte at $9F10

        * = $8000
        !word start             ; cold start
        !word start             ; warm start
        !byte $c3, $c2, $cd, $38, $30   ; CBM80

start   +quiet
        ldx #0
-       lda loopsrc,x
        sta LOOP,x
        inx
        cpx #loopend - loopsrc
        bne -
        jmp LOOP

loopsrc
!pseudopc LOOP {
        lda #$08                ; 8K, bank 1 (the Action Replay's and the Retro Replay's register)
        sta $de00
        lda #$1b                ; screen on: a bad line every eighth raster line
        sta $d011
        ldx #$10
.inc    inc TARGET,x            ; seven cycles, two of them writes
        jmp .inc
}
loopend

        !fill $9f00 - *, $00
!pseudopc $ff00 {
frozen  jmp frozen              ; where the cartridge's NMI vector leads

        !fill $fffa - *, $00
        !word frozen, frozen, frozen
}
