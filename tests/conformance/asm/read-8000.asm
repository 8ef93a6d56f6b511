; Machine code at $C000: reports the byte at $8000 (a plugged-in cartridge's ROM, or RAM).
* = $c000
        lda $8000
        sta $d7ff
        jmp *
