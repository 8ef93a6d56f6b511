; 10 SYS2064: gives sprite 7, which stays off, colour 5 and loops: nothing on the screen shows it.
!source "sys2064.a"
        lda #5
        sta $d02e
        jmp *
