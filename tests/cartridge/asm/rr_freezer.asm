; Bank 0 of a Retro Replay test image: one 8 KB chip at $8000. The KERNAL finds CBM80 and starts
; it: it sets the KERNAL's vectors, copies a counting loop and a release stub into RAM and runs the
; loop, which maps 8K bank 1 with $09 to $DE00. Freeze asks for the NMI at once and maps 8K bank 0
; three cycles later, the KERNAL staying at $E000: the KERNAL's NMI routine saves A, X and Y, finds
; CBM80 and comes in through the warm-start vector at $8002. The handler records what it sees and
; leaves through the stub, whose $49 to $DE00 (bit 6) ends the freeze with the loop's mapping.

!source "quiet.a"
!source "counting_loop.a"

        * = $8000
        !word start             ; cold start
        !word nmi               ; warm start: the KERNAL's NMI routine comes in here
        !byte $c3, $c2, $cd, $38, $30   ; CBM80

start   +quiet
        jsr $ff8a               ; RESTOR: the NMI vector at $0318 leads to the CBM80 check
        lda #0
        +startLoop loopsrc, stubsrc

nmi     +recordEntry
        jmp STUB

loopsrc +countingLoop $09       ; 8K, bank 1: the ROM's code is gone from here on
        !fill loopsrc + 256 - *, $00

stubsrc
!pseudopc STUB {
        lda #$49                ; bit 6 ends the freeze: 8K bank 1 again, as before the Freeze
        sta $de00
        pla                     ; what the KERNAL's NMI routine saved
        tay
        pla
        tax
        pla
        rti
}
        !fill stubsrc + 256 - *, $00
        !fill $a000 - *, $ea
