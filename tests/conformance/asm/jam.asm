; 10 SYS2064: halts the processor with a JAM opcode; only a reset brings it back.
* = $0801
        !word line2, 10
        !byte $9e
        !text "2064"
        !byte 0
line2   !word 0
        !fill $0810 - *, $ea
        inc $d020
        !byte $02
