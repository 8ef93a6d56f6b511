; 10 SYS2064: enables the VIC's raster interrupt, which the KERNAL's handler never acknowledges: the
; processor goes round the KERNAL's handler, and the program's loop never runs again.
!source "sys2064.a"
        lda #$01
        sta $d01a
main    inc $d021
        jmp main
