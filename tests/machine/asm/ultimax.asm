; Ultimax cartridge (8K at $E000): starts from its own reset vector, tries to write under ROML and
; ROMH, and shows a text screen whose character 0 the video chip fetches from $F000.
        * = $e000
start   sei
        ldx #$ff
        txs
        lda #$55
        sta $8000
        sta $e000
        ldx #0
clear   lda #0
        sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $0700,x
        lda #1                  ; white characters
        sta $d800,x
        sta $d900,x
        sta $da00,x
        sta $db00,x
        inx
        bne clear
        lda #$1c                ; screen $0400, characters at $3000 of the bank
        sta $d018
        lda #$08
        sta $d016
        lda #$1b
        sta $d011
        lda #6                  ; blue
        sta $d020
        sta $d021
        lda #$a5
        sta $02
idle    jmp idle
nmi     rti
        !fill $f000 - *, $00
glyph   !byte $f0, $f0, $f0, $f0, $f0, $f0, $f0, $f0
        !fill $fffa - *, $00
        !word nmi, start, nmi
