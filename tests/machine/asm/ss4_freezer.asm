; A Super Snapshot V4 ROM (bank 0, 16 KB) for the freeze run. At power-on the KERNAL finds the
; CBM80 signature and starts it: it copies a counting loop and a release stub into RAM below $1000
; (the only RAM the freeze's Ultimax mode leaves in place) and runs the loop, which switches the
; cartridge off with $08 to $DF00. Freeze shows bank 0 in Ultimax mode with the cartridge RAM at
; $8000; the handler, seen at $F000, records what it finds at $8000 and $FFF0 and leaves through the
; stub, whose $00, $02 to $DF00 (bit 1 rising) bring back the control of the moment of the Freeze.

entries = $0f90
seen8000 = $0f91
seenfff0 = $0f92

        * = $8000
        !word cold, cold
        !byte $c3, $c2, $cd, $38, $30
cold    sei
        ldx #$ff
        txs
        ldx #0
copy    lda loopsrc,x
        sta $0c00,x
        lda stubsrc,x
        sta $0e80,x
        inx
        bne copy
        jmp $0c00

loopsrc
!pseudopc $0c00 {
        lda #$08                ; cartridge off
        sta $df00
        lda #$0b                ; screen off
        sta $d011
loop    !fill 64, $ea           ; two-cycle instructions
        inc $0f80
        bne loop
        inc $0f81
        jmp loop
}
        !fill loopsrc + 256 - *, $00

stubsrc
!pseudopc $0e80 {
        pha
        lda #$00
        sta $df00
        lda #$02
        sta $df00
        pla
        rti
}
        !fill stubsrc + 256 - *, $00

        !fill $9000 - *, $00
handlersrc
!pseudopc $f000 {
nmi     pha
        inc entries
        lda $8000
        sta seen8000
        lda $fff0
        sta seenfff0
        pla
        jmp $0e80
}
        !fill $9ff0 - *, $00
        !byte $5a               ; $FFF0 while frozen
        !fill $9ffa - *, $00
        !word nmi, nmi, nmi
        !fill $c000 - *, $ff    ; the upper half, not used here
