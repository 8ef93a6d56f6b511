; 10 GOTO 10: BASIC that loops for ever, started with RUN; no machine code of its own runs.
* = $0801
        !word line2, 10
        !byte $89               ; GOTO
        !text "10"
        !byte 0
line2   !word 0
