; Bank 0 of an Action Replay test image: one 8 KB chip at $8000. The KERNAL finds CBM80 and starts
; it: it copies a counting loop and a release stub into RAM and runs the loop, which maps 8K bank 1
; with $08 to $DE00. Freeze maps bank 0 in Ultimax mode, so its ROML shows at $8000 and again at
; $E000: the processor takes the NMI through this chip's $1FFA. The handler records what it sees and
; leaves through the stub, whose $48 to $DE00 ends the freeze with the loop's mapping, then RTI.

!source "quiet.a"
!source "counting_loop.a"

        * = $8000
        !word start             ; cold start
        !word start             ; warm start
        !byte $c3, $c2, $cd, $38, $30   ; CBM80

start   +quiet                  ; leaves A at 0
        +startLoop loopsrc, stubsrc

loopsrc +countingLoop $08       ; 8K, bank 1: the ROM's code is gone from here on
        !fill loopsrc + 256 - *, $00

stubsrc
!pseudopc STUB {
        lda #$48                ; release: 8K bank 1 again, as before the Freeze
        sta $de00
        pla
        rti
}
        !fill stubsrc + 256 - *, $00

!source "freezer_nmi_page.a"
