; 10 SYS PEEK(43)+256*PEEK(44)+32: the start relative to BASIC's start pointer.
* = $0801
        !word line2, 10
        !byte $9e, $20, $c2
        !text "(43)"
        !byte $aa
        !text "256"
        !byte $ac, $c2
        !text "(44)"
        !byte $aa
        !text "32"
        !byte 0
line2   !word 0
        !fill $0821 - *, $ea
        lda #$00
        sta $d7ff
        jmp *
