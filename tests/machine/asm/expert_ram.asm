; The Expert's 8 KB RAM as a freezer program would fill it under "PRG": a marker at $8000, an NMI
; handler, and the NMI vector at the RAM's top, which the processor fetches from $FFFA while the
; freeze maps the RAM over $E000-$FFFF. The handler runs after that window has closed, so it sees
; the switch position's mapping: the RAM at $8000 and the KERNAL at $E000.
        * = $8000
marker  !byte $e7
        !fill 15, $00
handler pha
        inc $0f90               ; times the handler ran
        lda $8000               ; the RAM's marker
        sta $0f91
        lda $fff0               ; the KERNAL's byte (the RAM holds $a5 there)
        sta $0f92
        pla
        rti
        !fill $9ff0 - *, $00
        !byte $a5
        !fill $9ffa - *, $00
        !word handler, handler, handler
