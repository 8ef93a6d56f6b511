; 10 POKE49152,76:POKE49153,0:POKE49154,192:SYS49152 - BASIC that writes JMP $C000 into RAM and
; enters it: machine code that is none of the program's loaded bytes.
* = $0801
        !word line2, 10
        !byte $97               ; POKE
        !text "49152,76:"
        !byte $97
        !text "49153,0:"
        !byte $97
        !text "49154,192:"
        !byte $9e               ; SYS
        !text "49152"
        !byte 0
line2   !word 0
