; 10 SYS2064: gives sprite 7, which stays off, colour 5 and loops: nothing on the screen shows it.
* = $0801
        !word line2, 10
        !byte $9e
        !text "2064"
        !byte 0
line2   !word 0
        !fill $0810 - *, $ea
        lda #5
        sta $d02e
        jmp *
