; The conformance runner's KERNAL: the free KERNAL (build DEV.210823.FC.1, kernal_generic.rom) with the
; original KERNAL's public interrupt entries, interrupt exit and the screen clear some test programs
; call by address, each written here from their documented behaviour. Those programs test the chips and
; count the cycles from the vector fetch to their handler, or return through the exit, or clear the
; screen with JSR $E536; the free KERNAL has its own code at those addresses.
;
;   $FF48  IRQ/BRK entry: PHA, TXA, PHA, TYA, PHA, TSX, LDA $0104,X, AND #$10, BEQ, JMP ($0316) for a
;          BRK, JMP ($0314) for an IRQ: 29 cycles to the IRQ handler, 28 to the BRK handler
;   $FE43  NMI entry: SEI, JMP ($0318): 7 cycles to the handler
;   $FEBC  interrupt exit: PLA, TAY, PLA, TAX, PLA, RTI
;   $E536  with the colour in A: text colour, then the screen cleared in it and the cursor home
;
; And two faults of the free serial code mended, which every program that talks to a drive meets:
; - CIOUT ($FFA8, $FA09) holds its byte back at $95, which nothing reads, while the sender it calls
;   shifts out $A4, so every byte sent with CIOUT (or CHROUT) went out as what $A4 last held. The
;   byte is held at $A4.
; - CLOSE of a file on a serial device ($FF61) sent, without a LISTEN, the secondary address ORed
;   with the zero-page byte $E0 (for $E0 itself), or for secondary address 0 a LISTEN to the
;   secondary address as a device. It sends LISTEN, CLOSE ($E0 + the channel) and UNLISTEN, as
;   the serial bus documents it (its code sits in the zero fill beside the moved code).
;
; The hardware vectors point at the new entries. The free KERNAL's handlers behind its vectors ($0316
; $FE66, $0318 $FE47, $0314 its IRQ handler at $EA31) expect the registers pushed as the new entries
; push them. $0314's default goes through a few bytes that clear decimal mode, as the free entry did
; for that handler, and take the free entry's 36 cycles from the vector fetch to it: a program that
; leaves the KERNAL's interrupt alone runs with the free KERNAL's timing. The free entries' other
; extras are gone, as on the original: no test for a zero vector, no BRK address in $B0/$B1.
;
; The free code the new entries cover moves to the zero fill at $F6F9-$F7B3 (nothing reads it), and its
; callers are pointed there; a jump stays at the start of every moved routine for any other way in.
; Assembled by CMake with the free ROMs' folder on the include path (-I).

        * = $e000
        !binary "kernal_generic.rom", $2000

; Points the absolute JSR or JMP at `.at` to `.to`.
!macro retarget .at, .to {
        * = .at + 1, overlay
        !word .to
}

; --- the new entries -----------------------------------------------------------------------------

        * = $e536, overlay
        sta $0286               ; the colour cleared cells take (the free clear screen reads it too)
        jmp $e544               ; the free KERNAL's clear screen: blank lines, cursor home

        * = $fe43, overlay
        sei
        jmp ($0318)

        * = $febc, overlay
        pla
        tay
        pla
        tax
        pla
        rti

        * = $ff48, overlay
        pha
        txa
        pha
        tya
        pha
        tsx
        lda $0104,x             ; the status the interrupt pushed
        and #$10                ; its B flag: pushed by BRK, not by an IRQ
        beq +
        jmp ($0316)
+       jmp ($0314)
!if * != $ff5b { !error "the IRQ entry must end where the free CINT entry begins" }

        * = $fffa, overlay
        !word $fe43             ; NMI
        * = $fffe, overlay
        !word $ff48             ; IRQ and BRK

; --- the free code they cover, moved ---------------------------------------------------------------

        * = $f700, overlay
moved_e521                      ; was $E521-$E543
        lda $0259,y
        bne +
        jmp $f27b
+       lda $0263,y
        jsr $f4cd
        bcc +
        jmp $f940
+       lda $0259,y
        ora #$60
        jsr $e6b7
        bcc +
        jmp $f940
+       jmp $f273

moved_fe34                      ; was $FE34-$FE46
        pla
        tax
        pla
        tay
        pla
        sta $af
        pla
        sta $ad
        pla
        sta $ae
        pla
        sta $ac
        jmp $f9ef

moved_feb9                      ; was $FEB9-$FEBF
        inc $c3
        bne +
        inc $c4
+       rts

moved_fec0                      ; was $FEC0-$FECA
        lda $c4
        cmp $af
        bne +
        lda $c3
        cmp $ae
+       rts

moved_ff43                      ; was $FF43-$FF48
        jsr $f98b
        jmp $fc7b

moved_ff49                      ; was $FF49-$FF4E
        jsr $f98b
        jmp $fc87

moved_ff4f                      ; was $FF4F-$FF5A
        lda $93
        bne +
        lda #$1d
        jmp $ff3b               ; SEC, RTS
+       lda #$1c
        sec
        rts

free_irq                        ; $0314's default
        cld
        nop                     ; 29 + 2 + 2 + 3: the free entry's 36 cycles to $EA31
        jmp $ea31

close_serial                    ; CLOSE of a file on a serial device, Y its place in the tables
        jsr $f8a9               ; a byte CIOUT still holds goes out first
        tya
        pha
        lda $026d,y             ; the secondary address, $60-$6F, or none
        bmi +
        and #$0f
        ora #$e0
        pha
        lda $0263,y             ; the device
        jsr $ffb1               ; LISTEN
        pla
        jsr $ff93               ; CLOSE as its secondary address
        jsr $ffae               ; UNLISTEN
+       pla
        tay
        jmp $f2a1               ; the file leaves the tables
!if * > $f7b4 { !error "the moved code overruns the zero fill" }

        * = $fd30, overlay      ; the first word of the vector table RESTOR copies to $0314
        !word free_irq

; The jumps at the moved routines' old starts.
        * = $e521, overlay
        jmp moved_e521
        * = $fe34, overlay
        jmp moved_fe34
        * = $feb9, overlay
        jmp moved_feb9
        * = $ff43, overlay
        jmp moved_ff43

; Their callers.
        +retarget $f269, moved_e521
        +retarget $e949, moved_fe34
        +retarget $f492, moved_fe34
        +retarget $e9e6, moved_feb9
        +retarget $ee72, moved_feb9
        +retarget $eef9, moved_feb9
        +retarget $f0a6, moved_feb9
        +retarget $e9e9, moved_fec0
        +retarget $f02d, moved_fec0
        +retarget $f0a9, moved_fec0
        +retarget $e73b, moved_ff43
        +retarget $f055, moved_ff43
        +retarget $f166, moved_ff43
        +retarget $f1ee, moved_ff43
        +retarget $f85d, moved_ff43
        +retarget $f4ca, moved_ff49
        +retarget $f5fa, moved_ff49
        +retarget $e6b3, moved_ff4f
        +retarget $e743, moved_ff4f

; CIOUT's held-back byte where its sender reads it.
        * = $fa12, overlay
        sta $a4

; CLOSE on a serial device.
        * = $ff61, overlay
        jmp close_serial
