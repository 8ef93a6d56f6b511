; 10 SYS2064: writes a loop to $C000, outside its loaded bytes, and runs it for ever.
!source "sys2064.a"
        ldx #loop_end - loop - 1
-       lda loop,x
        sta $c000,x
        dex
        bpl -
        jmp $c000
loop    inc $d020
        jmp $c000
loop_end
