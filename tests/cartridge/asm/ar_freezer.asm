; Bank 0 of an Action Replay test image: one 8 KB chip at $8000. The KERNAL finds CBM80 and starts
; it: it copies a counting loop and a release stub into RAM below $1000 (the only RAM the freeze's
; Ultimax mode leaves in place) and runs the loop, which maps 8K bank 1 with $08 to $DE00. Freeze
; maps bank 0 in Ultimax mode, so its ROML shows at $8000 and again at $E000: the processor takes
; the NMI through this chip's $1FFA. The handler records what it sees and leaves through the stub,
; whose $48 to $DE00 ends the freeze with the loop's mapping, then RTI.

COUNTER  = $0f80        ; 16-bit count of the loop, low byte first
LOOPSEEN = $0f82        ; $8000 as the loop last read it
ENTRIES  = $0f90        ; times the freeze handler ran
SEEN8000 = $0f91        ; $8000 inside the handler
SEENFFF0 = $0f92        ; $FFF0 inside the handler
LOOP     = $0c00
STUB     = $0e80

!source "quiet.a"

        * = $8000
        !word start             ; cold start
        !word start             ; warm start
        !byte $c3, $c2, $cd, $38, $30   ; CBM80

start   +quiet                  ; leaves A at 0
        sta COUNTER
        sta COUNTER+1
        sta ENTRIES
        ldx #0
-       lda loopsrc,x
        sta LOOP,x
        lda stubsrc,x
        sta STUB,x
        inx
        bne -
        jmp LOOP

loopsrc
!pseudopc LOOP {
        lda #$08                ; 8K, bank 1: ROM code is gone from here on
        sta $de00
        lda #$0b                ; screen blanked: no bad lines
        sta $d011
loop    lda $8000
        sta LOOPSEEN
        inc COUNTER
        bne loop
        inc COUNTER+1
        jmp loop
}
        !fill loopsrc + 256 - *, $00

stubsrc
!pseudopc STUB {
        lda #$48                ; release: 8K bank 1 again, as before the Freeze
        sta $de00
        pla
        rti
}
        !fill stubsrc + 256 - *, $00

; The last page of the chip: $9Fxx here, $FFxx in Ultimax mode.
        !fill $9f00 - *, $00
!pseudopc $ff00 {
nmi     pha
        inc ENTRIES
        lda $8000
        sta SEEN8000
        lda $fff0
        sta SEENFFF0
        jmp STUB

        !fill $fff0 - *, $00
        !byte $a7               ; tells this chip's $FFF0 from the KERNAL's
        !fill $fffa - *, $00
        !word nmi, nmi, nmi
}
