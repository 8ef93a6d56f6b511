; The conformance runner's KERNAL: the free KERNAL (build DEV.210823.FC.1, kernal_generic.rom) with the
; original KERNAL's public interrupt entries, interrupt exit and the screen clear some test programs
; call by address, each written here from their documented behaviour. Those programs test the chips and
; count the cycles from the vector fetch to their handler, or return through the exit, or clear the
; screen with JSR $E536; the free KERNAL has its own code at those addresses. Drive test programs also
; set the print line, scroll the screen, and open and close a file on the serial bus, through entries
; inside the KERNAL.
;
;   $FF48  IRQ/BRK entry: PHA, TXA, PHA, TYA, PHA, TSX, LDA $0104,X, AND #$10, BEQ, JMP ($0316) for a
;          BRK, JMP ($0314) for an IRQ: 29 cycles to the IRQ handler, 28 to the BRK handler
;   $FE43  NMI entry: SEI, JMP ($0318): 7 cycles to the handler
;   $FEBC  interrupt exit: PLA, TAY, PLA, TAX, PLA, RTI
;   $E536  with the colour in A: text colour, then the screen cleared in it and the cursor home
;   $E8EA  the screen and colour RAM scrolled up a line, again while line 0 goes on from the line
;          above it (the line links $D9-$F1 move with the text), the bottom line blanked in the
;          cursor's colour $0286; the cursor row $D6 moves up with its text but stays on the screen
;          (row 0 stays 0, row 24 at most), and $D1/$D2 and $F3/$F4 point at its line. The free
;          KERNAL's own scroll is there, written for its editor, which calls it only from row 24: a
;          program that scrolls with the cursor on row 0 got row $FF, and the free line insert then
;          moved 255 lines, over the I/O area. Its end sets the row ($E951, with $E2EF).
;   $E9F0  $D1/$D2 = the start of screen line X in screen memory (the free KERNAL sets the colour
;          pointer $F3/$F4 with it); X kept
;   $F3D5  the OPEN a file on the serial bus sends: nothing for a secondary address ($B9) with its top bit
;          set or an empty name ($B7); else LISTEN to the device in $BA, the secondary address ORed
;          with $F0, the name's bytes from ($BB), UNLISTEN. Status $90 cleared first; a device that is
;          not there: carry set, A = 5. Else carry clear.
;   $F642  the CLOSE of a file on the serial bus: LISTEN to $BA, the secondary address ANDed with $EF
;          and ORed with $E0, UNLISTEN; nothing for a secondary address with its top bit set. Carry clear.
;
; It also holds the test BASIC's OPEN, CLOSE, INPUT#, IF and number reader (test-basic.asm), in the
; free tape LOAD the runner never reaches (the last section): a LOAD from the datasette gets
; ?ILLEGAL DEVICE NUMBER, as any device that is not on the serial bus.
;
; $CB, the key held now, is $40 with none held; programs poll it to wait for a key. The free KERNAL keeps
; its key in $C5 only and leaves $CB as RAMTAS cleared it, so RAMTAS here sets it to $40, which the
; runner (it never holds a key) keeps: the free scan's timing stays.
;
; And six faults of the free serial code mended, which every program that talks to a drive meets:
; - CIOUT ($FFA8, $FA09) holds its byte back at $95, which nothing reads, while the sender it calls
;   shifts out $A4, so every byte sent with CIOUT (or CHROUT) went out as what $A4 last held. The
;   byte is held at $A4.
; - CLOSE of a file on a serial device ($FF61) sent, without a LISTEN, the secondary address ORed
;   with the zero-page byte $E0 (for $E0 itself), or for secondary address 0 a LISTEN to the
;   secondary address as a device. It sends LISTEN, CLOSE ($E0 + the channel) and UNLISTEN, as
;   the serial bus documents it, through the CLOSE at $F642.
;
; - The serial byte sender ($F0C9) let ATN, CLK and DATA go ($EE97) and only then turned interrupts
;   off: an interrupt taken between the two kept the computer away for milliseconds while the
;   listener, finding CLK released, timed out and gave its end-or-identify pulse unseen, and a last
;   byte then waited for that pulse for ever. Interrupts go off first, as the serial bus's timing
;   asks of a talker.
;
; - UNLISTEN ($FFAE, $FD09) ended as a SECOND to a listener ends, with CLK still pulled, where the
;   serial bus's UNLISTEN releases ATN and then, about 60 microseconds on, CLK and DATA: the
;   computer talks no more. Drive code that waits after UNLISTEN for the drive to pull CLK found the
;   computer's own at once. The release goes through the port, so A holds the port's value (the
;   free end gave back X).
;
; - ACPTR ($FFA5, $F888) gave a carriage return without a bus cycle while the status held anything,
;   an end-or-identify seen before included: CHRIN's rule for a file, which the original ACPTR does
;   not have. A second TALK after a stream's last byte got nothing from the talker. ACPTR is the
;   receiver ($EF21) itself.
;
; - CHKIN ($FFC6) and CHKOUT ($FFC9) of a file on a serial device sent the file number ($0259,Y) as
;   the secondary address after TALK or LISTEN, where the file's own secondary address ($026D,Y)
;   belongs, and CHKIN refused file number 1 with ?NOT INPUT FILE. OPEN 1,8,15 then INPUT#1 read
;   channel 1 (or nothing). Both send the secondary address; CHKIN refuses no file number.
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
; Inside the loops at $F3CC and $F632 only the instructions the entries cover move out, to a few bytes
; that run them and jump back; the free BASIC's load of ARG at $E425-$E453, which only its own floating
; point routines called (the test BASIC has its own), holds the serial OPEN and RAMTAS.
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
+       lda $026d,y             ; the secondary address (the free code sent the file number)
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

moved_e9ee                      ; was $E9EE-$E9FE, the end of the loop before it
        jsr $e95a
        tax
        jsr $f8b4
        cpx $9b
        bne +
        jmp $e6a7
+       jmp $e6b0

moved_f3d0                      ; was $F3D0-$F3D7, inside the loop at $F3CC
        sta ($f3),y
        iny
        lda ($d1),y
        dey
        sta ($d1),y
        jmp $f3d8

moved_f63f                      ; was $F63F-$F644, the end of the loop at $F632
        cpy $d3
        beq +
        jmp $f632
+       inc $d8
        rts

close_serial                    ; $F642
        bit $b9
        bmi +                   ; no secondary address: nothing was opened
        lda $ba
        jsr $ffb1               ; LISTEN
        lda $b9
        and #$ef
        ora #$e0
        jsr $ff93               ; SECOND: CLOSE
        jsr $ffae               ; UNLISTEN
+       clc
        rts

send_name                       ; the serial OPEN's end
        ldy #0
-       lda ($bb),y
        jsr $ffa8               ; CIOUT
        iny
        cpy $b7
        bne -
        jsr $ffae               ; UNLISTEN
        clc
        rts

!if * > $f7b4 { !error "the moved code overruns the zero fill" }

        * = $e425, overlay
open_serial                     ; $F3D5
        lda #0
        sta $90
        lda $b9
        bmi ++                  ; no secondary address: nothing to send
        ldy $b7
        beq ++                  ; no name
        lda $ba
        jsr $ffb1               ; LISTEN
        lda $b9
        ora #$f0
        jsr $ff93               ; SECOND: OPEN
        lda $90
        bpl +
        lda #5                  ; device not present
        sec
        rts
+       jmp send_name
++      clc
        rts

ramtas  jsr $fd50               ; the free RAMTAS: page 0, 2 and 3 cleared, memory tested
        lda #$40                ; no key held
        sta $cb
        rts
!if * > $e454 { !error "the serial OPEN and RAMTAS overrun the operator routine at $E454" }

; --- the entries inside free routines ------------------------------------------------------------------

        * = $e9ee, overlay
        beq +                   ; the BNE before it fell through: Z is set
line_start                      ; $E9F0
        txa
        pha
        jsr $ebf0               ; the free KERNAL's: $D1/$D2 and $F3/$F4 for line X
        pla
        tax
        rts
+       jmp moved_e9ee
!if line_start != $e9f0 { !error "the line start must be at $E9F0" }
!if * > $e9ff { !error "the line start overruns the free routine at $E9FF" }

        * = $e951, overlay      ; the free scroll's end, whose DEC $D6 took row 0 to $FF
        jsr scroll_row
        bpl $e8ea               ; line 0 goes on from the line that left: it goes too
        jmp $ebee               ; the line pointers for the cursor row
!if * > $e95a { !error "the scroll's end overruns the free routine at $E95A" }

; The cursor row after a line scrolled off (the run of NOPs after the free BASIC's constants, which
; nothing reaches): it moves up with its text, stays on row 0 when its line left the screen and never
; lies below row 24. N = whether line 0 starts a line.
        * = $e2ef, overlay
scroll_row
        ldx $d6
        cpx #25
        bcc +
        ldx #25
+       dex
        bpl +
        inx
+       stx $d6
        bit $d9
        rts
!if * > $e306 { !error "the scroll's cursor row overruns the free BASIC at $E306" }

        * = $f3d0, overlay
        jmp moved_f3d0
        * = $f3d5, overlay
        jmp open_serial

        * = $f63f, overlay
        jmp moved_f63f
        * = $f642, overlay
        jmp close_serial

        * = $ff87, overlay
        jmp ramtas

        * = $ffa5, overlay      ; ACPTR: the byte receiver itself, whatever the status holds
        jmp $ef21

        * = $fd30, overlay      ; the first word of the vector table RESTOR copies to $0314
        !word free_irq

; The jumps at the moved routines' old starts.
        * = $e521, overlay
        jmp moved_e521
; UNLISTEN's end, in the rest of the routine moved from $E521 (nothing else enters it): ATN
; released, about 60 microseconds, then DATA and CLK released, through the port, so that A holds
; the port's value. The free end ($F647) keeps CLK pulled as after a SECOND to a listener, when the
; computer goes on talking; after UNLISTEN it talks no more.
unlisten_end
        sta $a4                 ; the command byte ($3F)
        jsr $fabe               ; the free sender of a byte under ATN: carry set when nobody answered
        php
        jsr $f89e               ; ATN and DATA released, CLK still pulled
        jsr $f7ef               ; 20 cycles
        jsr $ee9f               ; DATA, then CLK released; A = the port as written
        plp
        rts
!if * > $e536 { !error "UNLISTEN's end overruns the screen clear at $E536" }
        * = $fe34, overlay
        jmp moved_fe34
        * = $feb9, overlay
        jmp moved_feb9
        * = $ff43, overlay
        jmp moved_ff43

; Their callers (the tape LOAD's went with it: the BASIC statements below took its place).
        +retarget $f269, moved_e521
        +retarget $e949, moved_fe34
        +retarget $f492, moved_fe34
        +retarget $ee72, moved_feb9
        +retarget $eef9, moved_feb9
        +retarget $f0a6, moved_feb9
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

; UNLISTEN's end: the free code keeps CLK pulled after it, as after a SECOND that leaves the computer
; talking.
        +retarget $fd12, unlisten_end

; CHKIN's serial part: no file number refused, the secondary address after TALK.
        * = $fc47, overlay
        jmp $fc51
        * = $fc5c, overlay
        lda $026d,y

; CIOUT's held-back byte where its sender reads it.
        * = $fa12, overlay
        sta $a4

; The sender's lines let go with interrupts already off (the SEI after it stays: $FAD4 enters there).
        * = $f0d9, overlay
        jsr lines_free_quiet
        * = $f6f9, overlay      ; the zero fill before the moved code
lines_free_quiet
        sei
        jmp $ee97
!if * > $f700 { !error "the sender's start overruns the moved code" }

; CLOSE of a file in the tables on a serial device (Y its place): its device and secondary address
; as the current ones, then the CLOSE at $F642, then the free code takes it out of the tables.
        * = $ff61, overlay
        jsr $f8a9               ; a byte CIOUT still holds goes out first
        lda $0263,y
        sta $ba
        lda $026d,y
        sta $b9
        tya
        pha
        jsr $f642
        pla
        tay
        jmp $f2a1
!if * > $ff80 { !error "the CLOSE overruns the jump table" }

; --- the test BASIC's statements that live here ----------------------------------------------------
; The test BASIC (test-basic.asm) has no room for OPEN, CLOSE, INPUT#, IF with a relation and the
; number read from text, so they live in the free KERNAL's tape LOAD, which the runner (it has no
; datasette) never reaches: a LOAD from device 1 or 7 now gets the error any other device without a
; serial bus gets (?ILLEGAL DEVICE NUMBER). The free tape code taken, each part reached only from that LOAD or from another
; part: the LOAD at $E97B-$E9ED, its byte reader at $E95A-$E96B, its header and block search at
; $ECEB-$ED99 and its loader at $EFE3-$F04B. test-basic.asm names each entry by its address; the
; guards keep them there.

b_getchr = $a14f        ; the character at the text pointer $7A/$7B, the pointer past it
b_getnsp = $a00c        ; the same, spaces skipped
b_back   = $a71b        ; the text pointer back a character
b_comma  = $b1b1        ; carry clear: a comma was next and is read
b_frmevl = $adae        ; an expression: a number in FAC ($0D = 0) or a string ($0D = $FF, its
                        ; length at $61, its text at $62/$63)
b_varnam = $a746        ; a variable's name read into $45/$46 (carry set: none)
b_varfnd = $a5ad        ; the variable $45/$46 found or made: $47/$48 point at its value
b_letstr = $bea1        ; the free LET's string assignment to the variable at $47/$48
b_iftest = $bba7        ; IF's end (test-basic.asm): THEN or GOTO
b_combyt = $bde0        ; a comma, then a number 0-255 in X (test-basic.asm)
b_movaf  = $bc0c        ; FAC rounded, copied to ARG
b_int8   = $bc3c        ; FAC = the signed byte in A
b_fmult  = $ba2b        ; FAC = ARG × FAC
b_fdiv   = $bb12        ; FAC = ARG / FAC
b_fadd   = $b86a        ; FAC = ARG + FAC
b_fsub   = $b853        ; FAC = ARG - FAC
b_getadr = $b7f7        ; FAC as 0-65535 at $14/$15
e_type   = $a6c4        ; the free BASIC's errors
e_illqty = $a6cc
e_kernal = $a6aa        ; the error for the KERNAL's error number in A
inbuf    = $0200        ; the field INPUT# reads, ended by a zero (BASIC's input buffer, $0200-$0258)
relmask  = $5c          ; IF's relation: 1 greater, 2 equal, 4 less (the number reader has $5D-$5F)

        +retarget $f4b8, $f74e  ; the LOADs from the tape devices 1 and 7
        +retarget $f4bf, $f74e

; A number 0-255 in X.
        * = $e95a, overlay
getbyte jsr b_frmevl
        jsr b_getadr
        lda $15
        bne +
        ldx $14
        rts
+       jmp e_illqty
!if getbyte != $e95a { !error "test-basic.asm reads a byte at $E95A" }
!if * > $e96c { !error "the byte reader overruns the free tape byte reader" }

; The number at the text pointer as FAC: an optional "-", digits, an optional "." and digits after
; it (no E notation). The pointer is left on the character that ended it. $5D counts the digits after
; the point, $5E is $FF for a minus, $5F has its top bit set once the point is read. $0D = 0, a number.
        * = $e97b, overlay
fin     lda #0
        sta $61
        sta $5d
        sta $5e
        sta $5f
        sta $0d
        jsr b_getchr
        cmp #'-'
        bne fin_ch
        dec $5e
fin_nx  jsr b_getchr
fin_ch  cmp #'.'
        bne +
        dec $5f
        bmi fin_nx
+       sec
        sbc #'0'
        cmp #10
        bcs fin_end
        pha
        jsr ten                 ; FAC × 10 + the digit
        jsr b_fmult
        jsr b_movaf
        pla
        jsr b_int8
        jsr b_fadd
        bit $5f
        bpl fin_nx
        inc $5d
        bne fin_nx
fin_end jsr b_back
-       dec $5d                 ; then / 10 for each digit after the point
        bmi +
        jsr ten
        jsr b_fdiv
        jmp -
+       lda $5e
        sta $66
        rts
ten     jsr b_movaf             ; ARG = FAC, FAC = 10
        lda #10
        jmp b_int8

; FAC into the number variable whose value $47/$48 point at, in the 5-byte form.
stvar   jsr b_movaf             ; rounded to four mantissa bytes
        lda $66                 ; the sign in the mantissa's top bit
        ora #$7f
        and $62
        sta $62
        ldy #4
-       lda $0061,y
        sta ($47),y
        dey
        bpl -
        rts
!if fin != $e97b { !error "test-basic.asm reads a number at $E97B" }
!if stvar != $e9d8 { !error "test-basic.asm stores a number variable at $E9D8" }
!if * > $e9ee { !error "the number reader overruns the screen line entry at $E9EE" }

; OPEN file,device,secondary[,name], INPUT# file,variable,... and CLOSE file.
        * = $eceb, overlay
st_open jsr getbyte             ; the file number
        txa
        pha
        jsr b_combyt            ; the device
        txa
        pha
        jsr b_combyt            ; the secondary address
        txa
        pha
        jsr b_comma
        lda #0                  ; no name (A is not kept by the comma test)
        bcs +
        jsr b_frmevl
        ldx $62
        ldy $63
        lda $61
+       jsr $ffbd               ; SETNAM
        pla
        tay
        pla
        tax
        pla
        jsr $ffba               ; SETLFS
        jsr $ffc0               ; OPEN
ioerr   bcs +
        rts
+       jmp e_kernal

; Each variable gets the next field of the file's text: up to a comma or a carriage return (or
; the end of the file; at most 88 characters), spaces before it dropped; a number variable gets it
; read as a number.
st_input jsr getbyte
        jsr $ffc6               ; CHKIN
        bcs ioerr
in_next jsr b_comma
        bcs in_end
        jsr b_varnam
        bcs in_end              ; no variable: the statement loop finds the error
        ldx #0
in_ch   jsr $ffcf               ; CHRIN
        cmp #$0d
        beq in_fld
        cmp #','
        beq in_fld
        cpx #0
        bne +
        cmp #' '
        beq in_ch
+       sta inbuf,x
        inx
        cpx #88                 ; the buffer's end ($0258 takes the zero)
        bcs in_fld
        lda $90                 ; the status: the file's end, or no answer
        beq in_ch
in_fld  lda #0
        sta inbuf,x
        stx $61                 ; its length (the variable lookup keeps FAC)
        jsr b_varfnd
        bit $46                 ; a string variable's name has the top bit of its second byte set
        bmi in_str
        lda $7a                 ; the number read from the field as from the program's text
        pha
        lda $7b
        pha
        lda #<inbuf
        sta $7a
        lda #>inbuf
        sta $7b
        jsr fin
        pla
        sta $7b
        pla
        sta $7a
        jsr stvar
        jmp in_next
in_str  lda #<inbuf              ; the field as a string, copied into the string space
        sta $62
        lda #>inbuf
        sta $63
        lda #$ff
        sta $0d
        jsr b_letstr
        jmp in_next
in_end  jmp $ffcc               ; CLRCHN

st_close jsr getbyte            ; CLOSE file
        txa
        jmp $ffc3
!if st_open != $eceb { !error "test-basic.asm has OPEN at $ECEB" }
!if st_input != $ed1e { !error "test-basic.asm has INPUT# at $ED1E" }
!if st_close != $ed91 { !error "test-basic.asm has CLOSE at $ED91" }
!if * > $ed9a { !error "the file statements overrun the free tape code at $ED9A" }

; IF: an expression, then a relation of ">", "=" and "<" and a second expression, both numbers: FAC
; not zero when the relation holds; then the free IF goes on. Without a relation the first decides.
        * = $efe3, overlay
st_if   jsr b_frmevl
        lda #0
        sta relmask
-       jsr b_getnsp
        sec
        sbc #$b1                ; the tokens of ">", "=" and "<"
        cmp #3
        bcs +
        tax
        lda relbit,x
        ora relmask
        sta relmask
        bne -
+       jsr b_back
        lda relmask
        bne if_rel
        lda #5                  ; none: true when not zero
        sta relmask
        bne if_cls
if_rel  bit $0d                 ; the first a number
        bmi if_type
        ldx #5
-       lda $61,x               ; the first number kept while the second is read
        pha
        dex
        bpl -
        jsr b_frmevl
        ldx #0
-       pla
        sta $69,x
        inx
        cpx #6
        bne -
        bit $0d                 ; the second a number
        bmi if_type
        jsr b_fsub              ; the first less the second
if_cls  lda #2
        ldx $61
        beq +
        lda #1
        bit $66
        bpl +
        lda #4
+       and relmask
        bne +
        jmp $ada1               ; false: REM, the rest of the line skipped
+       jmp b_iftest
if_type jmp e_type
relbit  !byte 1, 2, 4
!if st_if != $efe3 { !error "test-basic.asm has IF at $EFE3" }
!if * > $f04c { !error "IF overruns the free tape code at $F04C" }
