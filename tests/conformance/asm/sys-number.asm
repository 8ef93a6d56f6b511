; 10 SYS2064: reports a pass from the address the SYS names.
* = $0801
        !word line2, 10
        !byte $9e
        !text "2064"
        !byte 0
line2   !word 0
        !fill $0810 - *, $ea
        lda #$00
        sta $d7ff
        jmp *
