; The conformance runner's BASIC: the free BASIC with the original BASIC's signature at $A004,
; "CBMBASIC", where the free one has its own, "ORGBASIC". Cartridge tests tell whether a mode shows
; the BASIC ROM at $A000 by that text; nothing in the free BASIC reads it.
; Assembled by CMake with the free ROMs' folder on the include path (-I).

        * = $a000
        !binary "basic_generic.rom", $2000

        * = $a004, overlay
        !raw "CBMBASIC"
