; 8 KB bank 0 of a Retro Replay cartridge for the menu's "Freeze" and "Reset" checks. The KERNAL
; starts it through "CBM80" at every reset: it counts starts in $0F81 and waits in ROM (16K mode).
; "Freeze" asks for an NMI and switches the cartridge to 8K with bank 0; the KERNAL's NMI handler
; finds "CBM80" and comes in through the second vector: the handler counts freezes in $0F80, keeps
; $A000 as the freeze shows it (BASIC, 8K) in $0F82, leaves the freeze through $DE00 bit 6 (16K
; again) and keeps $A000 once more in $0F83 (the empty ROMH of an 8 KB chip, $FF).
        * = $8000
        !word cold, frozen
        !byte $c3, $c2, $cd, $38, $30
cold    sei
        ldx #$ff
        txs
        inc $0f81
idle    jmp idle

frozen  ldx #$ff
        txs
        inc $0f80
        lda $a000
        sta $0f82
        lda #$40
        sta $de00
        lda $a000
        sta $0f83
        jmp idle

        !fill $a000 - *, $ea
