; 10 SYS2064: halts the processor with a JAM opcode; only a reset brings it back.
!source "sys2064.a"
        inc $d020
        !byte $02
