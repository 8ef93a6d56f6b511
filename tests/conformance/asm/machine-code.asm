; Plain machine code at $C000 (no BASIC line): entered at its load address, reports $42.
* = $c000
        lda #$42
        sta $d7ff
        jmp *
