; 10 SYS2064: jumps into the I/O area, where the cartridge plugged in beside it shows a loop of its ROM.
!source "sys2064.a"
        jmp $de10
