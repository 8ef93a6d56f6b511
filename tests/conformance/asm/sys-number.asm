; 10 SYS2064: reports a pass from the address the SYS names.
!source "sys2064.a"
        lda #$00
        sta $d7ff
        jmp *
