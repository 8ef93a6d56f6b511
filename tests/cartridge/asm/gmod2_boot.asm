; Bank 0 of a GMod2 that the KERNAL starts through "CBM80". A $DE00 write with bit 6 releases
; EXROM and takes ROML away, so it first copies its routine to $1000 and runs it there: it keeps
; EEPROM cells 0-4 and the flash byte at bank 5's $100 as it finds them, writes "HELLO" to cells
; 0-4 polling ready after each, reads the flash's ID, programs $00 over bank 5's byte at $100,
; and reads both back. RESULT +0-4 cells as found, +5 flash byte as found, +6-10 busy reads after
; each write, +11/+12 the ID, +13 the flash byte afterwards, +14-18 the cells afterwards.
RESULT  = $c300
DONE    = $c3f0
FLASHWE = $80
at      = $fe
cell    = $fd

        * = $8000
        !word boot, boot
        !byte $c3, $c2, $cd, $38, $30
boot    sei
        ldx #$ff
        txs
        lda #$37                ; the latch before the direction: ROML must stay in view
        sta $01
        lda #$2f
        sta $00
        ldx #0
-       lda routine,x
        sta $1000,x
        lda routine+$100,x
        sta $1100,x
        inx
        bne -
        jmp $1000

routine
!pseudopc $1000 {
        jmp main
!source "gmod2_eeprom.a"
hello   !text "HELLO"

main    lda #0
        sta DONE
        ldy #0
        jsr readcells
        lda #5                  ; bank 5, EXROM asserted
        sta GMOD2
        lda $8100
        sta RESULT+5

        lda #$26                ; EWEN
        ldx #$00
        jsr frame
        jsr deselect
        lda #0
        sta cell
-       lda #$28                ; WRITE cell
        ldx cell
        jsr frame
        ldx cell
        lda hello,x
        jsr databyte
        jsr poll
        ldx cell
        sta RESULT+6,x
        jsr deselect
        inc cell
        lda cell
        cmp #5
        bne -

        lda #SEL | FLASHWE      ; the flash answers at $8000-$9FFF
        sta GMOD2
        lda #$90
        jsr unlock
        lda $8000
        sta RESULT+11
        lda $8001
        sta RESULT+12
        lda #$f0
        sta $8000
        lda #SEL | FLASHWE | 5
        sta GMOD2
        lda #$a0
        jsr unlock
        lda #$00
        sta $8100
        lda #5
        sta GMOD2
        lda $8100
        sta RESULT+13

        ldy #14
        jsr readcells
        lda #0
        sta GMOD2
        lda #$42
        sta DONE
-       jmp -

; The flash's unlock cycles, then the command in A.
unlock  ldx #$aa
        stx $8555
        ldx #$55
        stx $82aa
        sta $8555
        rts

; READ from cell 0: five bytes into RESULT + Y on.
readcells
        sty at
        lda #$30
        ldx #$00
        jsr frame
        lda #5
        sta count
-       jsr readbyte
        ldy at
        sta RESULT,y
        inc at
        dec count
        bne -
        jmp deselect
}
        !fill $a000 - *, $ff
