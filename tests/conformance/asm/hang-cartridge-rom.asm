; 10 SYS2064: jumps into the ROM of the cartridge plugged in beside it, where a loop waits at $8000.
!source "sys2064.a"
        jmp $8000
