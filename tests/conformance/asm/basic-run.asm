; 10 POKE 55295,0: plain BASIC, started with RUN, reports a pass through $D7FF.
* = $0801
        !word line2, 10
        !byte $97
        !text "55295,0"
        !byte 0
line2   !word line3, 20
        !byte $80               ; END
        !byte 0
line3   !word 0
