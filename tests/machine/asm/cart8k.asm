; 8K cartridge that the KERNAL starts through its "CBM80" signature: it records the first bytes
; of BASIC (visible at $A000 beside ROML in 8K mode), leaves a marker and paints the screen.
        * = $8000
        !word start, start
        !byte $c3, $c2, $cd, $38, $30
start   sei
        ldx #$ff
        txs
        lda $a000
        sta $c000
        lda $a001
        sta $c001
        lda #$1b
        sta $d011
        lda #$02                ; red border
        sta $d020
        lda #$05                ; green background
        sta $d021
        lda #$42
        sta $c002
idle    jmp idle
        !fill $a000 - *, $ff
