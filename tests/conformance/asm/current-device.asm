; Reports the KERNAL's current device ($BA) as LOAD left it.
* = $c000
        lda $ba
        sta $d7ff
        jmp *
