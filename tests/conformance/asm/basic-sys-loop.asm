; 10 REM / 20 SYS2080: BASIC started with RUN enters machine code that loops for ever.
* = $0801
        !word line2, 10
        !byte $8f               ; REM
        !byte 0
line2   !word line3, 20
        !byte $9e
        !text "2080"
        !byte 0
line3   !word 0
        !fill $0820 - *, $ea
loop    inc $d020
        jmp loop
