; A 16 KB drive ROM (both 1541 halves, $C000-$FFFF) whose reset vector enters an endless JMP loop:
; the drive's processor only counts cycles.
* = $C000
        !fill $2000, $EA
* = $E000
reset   jmp reset
        !fill $FFFA - *, $EA
        !word reset, reset, reset
