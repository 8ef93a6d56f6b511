; 10 SYS2064: waits for a key for ever: JSR GETIN, JMP back. Most of the main line runs in the KERNAL.
!source "sys2064.a"
loop    jsr $ffe4
        jmp loop
