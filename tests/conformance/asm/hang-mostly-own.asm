; 10 SYS2064: a loop of its own that also calls GETIN: most of the main line runs in the program.
!source "sys2064.a"
loop    !fill 40, $ea
        jsr $ffe4
        jmp loop
