; 16K cartridge: started through "CBM80", it runs on in ROMH at $A000 and leaves a marker there.
        * = $8000
        !word start, start
        !byte $c3, $c2, $cd, $38, $30
start   jmp high
        !fill $a000 - *, $ff
high    sei
        ldx #$ff
        txs
        lda #$16
        sta $c000
idle    jmp idle
        !fill $c000 - *, $ff
