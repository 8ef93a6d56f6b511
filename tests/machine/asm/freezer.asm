; 8 KB bank 0 of a Retro Replay cartridge for the menu's "Freeze" and "Reset" checks. The KERNAL
; starts it through "CBM80" at every reset: it counts starts in $0F81 and waits in ROM (8K mode).
; "Freeze" asks for an NMI and forces Ultimax with bank 0, whose last page shows at $FFxx: the
; processor comes in through this chip's NMI vector. The handler counts freezes in $0F80, keeps
; $FFF0 as the freeze shows it (this chip's $A7) in $0F82, leaves the freeze through $DE00 bit 6
; (8K again) and keeps $FFF0 once more in $0F83 (the KERNAL's).
        * = $8000
        !word cold, cold
        !byte $c3, $c2, $cd, $38, $30
cold    sei
        ldx #$ff
        txs
        inc $0f81
idle    jmp idle

frozen  ldx #$ff
        txs
        inc $0f80
        lda $fff0
        sta $0f82
        lda #$40
        sta $de00
        lda $fff0
        sta $0f83
        jmp idle

; The last page of the chip: $9Fxx here, $FFxx in Ultimax mode.
        !fill $9f00 - *, $ea
!pseudopc $ff00 {
nmi     jmp frozen
        !fill $fff0 - *, $ea
        !byte $a7
        !fill $fffa - *, $ea
        !word nmi, nmi, nmi
}
