; 10 SYS2064: jumps to $C100, outside its loaded bytes and never written by it: whatever was there
; before it started holds the processor.
!source "sys2064.a"
        jmp $c100
