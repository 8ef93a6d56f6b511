; Lower half ($C000-$DFFF) of the project's 1541 test ROM: tables the upper half uses.
!cpu 6502
* = $c000

; GCR code of each nibble, and the nibble of each 5-bit code ($ff: not a code).
gcr_encode
        !byte $0a, $0b, $12, $13, $0e, $0f, $16, $17, $09, $19, $1a, $1b, $0d, $1d, $1e, $15
gcr_decode
        !byte $ff, $ff, $ff, $ff, $ff, $ff, $ff, $ff, $ff, $08, $00, $01, $ff, $0c, $04, $05
        !byte $ff, $ff, $02, $03, $ff, $0f, $06, $07, $ff, $09, $0a, $0b, $ff, $0d, $0e, $ff
; "BLOCKS FREE." and 13 spaces: the text of the listing's last line.
blocks_free
        !text "BLOCKS FREE.             "
; File type names by the low three bits of the type byte.
type_names
        !text "DELSEQPRGUSRREL?????????"

        !fill $e000 - *, $00
