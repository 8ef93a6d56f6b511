; The conformance runner's BASIC: the free BASIC (build DEV.210823.FC.1, basic_generic.rom) with the
; original BASIC's signature at $A004, "CBMBASIC", where the free one has its own, "ORGBASIC" (cartridge
; tests tell whether a mode shows the BASIC ROM at $A000 by that text; nothing in the free BASIC reads
; it), and the floating point entries that drive test programs call by address, written here from the
; documented number format and what each entry is documented to do (test-basic-float.a, the arithmetic;
; test-basic-fout.a, the number as text).
;
;   $BBA2  FAC = the 5-byte number at A/Y (low/high); A = FAC's exponent
;   $BA8C  ARG = the 5-byte number at A/Y; $6F = the two signs compared; A = FAC's exponent
;   $BC0C  FAC rounded to its four mantissa bytes, then copied to ARG
;   $B395  FAC = the signed 16-bit integer in A (high) and Y (low)
;   $BC3C  FAC = the signed byte in A
;   $AF87  FAC's mantissa = A (low), X, Y under a zero top byte, exponent $A0, positive, not
;          normalised: the caller may fill in the top byte ($62) and normalise through $AF7E
;   $AF7E  FAC normalised
;   $B867  FAC = the number at A/Y + FAC          $B86A  FAC = ARG + FAC
;   $B850  FAC = the number at A/Y - FAC          $B853  FAC = ARG - FAC
;   $B849  FAC = FAC + 0.5
;   $BA28  FAC = the number at A/Y × FAC          $BA2B  FAC = ARG × FAC
;   $BB0F  FAC = the number at A/Y / FAC          $BB12  FAC = ARG / FAC
;   $BC9B  FAC's mantissa = FAC as a 32-bit signed integer, high byte first, the fraction dropped
;   $B7F7  FAC as an unsigned 16-bit integer in A (high) and Y (low), also in $14 (low) and $15
;   $BDDD  FAC as text at $0100, ended by a zero: a space or "-", at most nine significant digits,
;          no trailing zeros and no zero before the point, E notation (" 1E+09", " 1E-03") outside
;          0.01 to 999999999; A/Y = $0100; FAC and ARG are used up
;   $AABC  FAC printed as PRINT prints a number: that text, then a cursor right
;
; Errors go through the free BASIC's own: ?DIVISION BY ZERO for a zero divisor, ?OVERFLOW for a result
; past the largest number, ?ILLEGAL QUANTITY for $B7F7 outside 0-65535.
;
; The numbers: FAC at $61-$66 (exponent with 128 added, 0 for zero; four mantissa bytes, high first,
; top bit set; sign byte, negative when its top bit is set), ARG likewise at $69-$6E, FAC's rounding
; byte at $70; in memory the 5-byte form with the sign in the mantissa's top bit. $22/$23, $26-$2A,
; $56, $5D-$5F, $6F and $0110-$0118 are the work bytes.
;
; The free BASIC has a few numeric routines of its own at some of these addresses, which none of its
; statements reach (it has no numeric expressions). They give way to the new ones, and so does the free
; code only they reached: its add at $B86A-$B8BB, the alignment at $B6F7-$B794 and the subtraction at
; $A81F-$A884 only the add called, the divide at $BB12-$BB64 with its helpers at $A1B1-$A1C7, $B449-$B48B
; and $BF11-$BF51, the multiply at $A9C5-$AABB with its helper at $A3A5-$A3D5, the load at $BC9C-$BCCB.
; The zero fill at $A00C-$A14E holds the rest, and the free x10 and /10 at $BAE2-$BB08, which nothing
; called, hold moved code. Where an entry covers free code that something else reaches, that code moves
; and whatever reaches it is pointed there: the routine at $AF7F, the prompt at $AF88, the first
; instruction at $B7F8, the routine at $BC3D, the speed switch at $B392-$B3A1 (reached through the table
; at $BFEE), the digit table at $AABD (LINPRT's, behind $BDCD) and the load at $BC9C. The statements
; that ran into the "not implemented" NOPs at $BDDE and $BDDF enter them at $BDE0. The TI$ table at
; $B85C-$B861 between the entries stays.
;
; And the statements drive test programs written in BASIC use (drive/format's program: OPEN the
; command channel, INPUT# its message into numbers and a string, print and compare them), written from
; the statements' documented syntax and the variables' documented 5-byte form:
;   PRINT   strings and numbers (a number as $AABC prints it), ";" between them and ";" last; ","
;           goes on as ";" does (the original's moves to the next ten-column zone)
;   A=1.5   number variables (one or two letters): read in expressions, assigned with LET; string
;           variables and the rest of LET were the free BASIC's. In the free BASIC's variable area
;           after the program ($2D/$2E to $2F/$30), 7 bytes each: the two name bytes as the original
;           has them, then the number's 5 bytes (a string's length and address, the text copied by
;           the free BASIC's string assignment)
;   1.25    numbers in expressions: digits with one "." (no E notation; "-" is a sign operator, which
;           the free BASIC does not have); read by the test KERNAL's reader at $E97B
;   IF      an expression, or two numbers and a relation ("<", "=", ">" and their pairs), then GOTO
;           and a line, or THEN and a line or a statement; relations are no operators anywhere else
;   OPEN file,device,secondary[,name]   CLOSE file   INPUT# file,variable,... (a field ends at a comma
;           or a carriage return, spaces before it dropped, read as a number for a number variable)
; Errors: ?SYNTAX, ?ILLEGAL QUANTITY for a file, device or secondary address past 255, ?TYPE
; MISMATCH for a relation of strings, and the KERNAL's own errors (?NOT INPUT FILE, ...) through the
; free BASIC's error for a KERNAL error number ($A6AA).
; OPEN, CLOSE, INPUT#, IF's relation and the number reader live in the test KERNAL, in its free tape
; LOAD (test-kernal.asm names the areas). Here the space comes from free code these statements make
; unreachable: the free PRINT at $BF7F-$BFB3 (its own PRINT of strings took ";" for text), the free
; two-token relations at $A427-$A452 once relations are no operators (the CMP at $A414), the free IF at
; $BBA7-$BBC6 and the "=" operator's stub at $BBCD, and the NOPs at $BDE0-$BDEF, which the statements
; without a routine reach no more: the statement table sends them straight to the jump to ?NOT
; IMPLEMENTED at $BDF0. The operand fetch at $ADE0-$ADEA now reads a variable or a number, and a
; number assigned to a number variable goes through the jump at $BE9E.
; Assembled by CMake with the free ROMs' folder on the include path (-I).

        * = $a000
        !binary "basic_generic.rom", $2000

        * = $a004, overlay
        !raw "CBMBASIC"

fac     = $61           ; exponent, $62-$65 mantissa, $66 sign
facsign = $66
arg     = $69           ; exponent, $6A-$6D mantissa, $6E sign
argsign = $6e
sgncmp  = $6f
facext  = $70           ; FAC's rounding byte: the mantissa's bits below its fourth byte
index   = $22
quot    = $26           ; $26-$2A: a product's or quotient's 40 bits, high first
argext  = $56           ; ARG's bits below its fourth byte while it is aligned for an add

strout      = $ab1e     ; the free BASIC's string print: A/Y the text, ended by a zero
err_divzero = $a6c6     ; the free BASIC's error entries
err_ovfl    = $a6cb
err_illqty  = $a6cc

; Points the absolute JSR, JMP or indexed operand of the instruction at `.at` to `.to`.
!macro retarget .at, .to {
        * = .at + 1, overlay
        !word .to
}

; Points the LDA #<, LDY #> pair at `.at` to `.to`.
!macro retarget_ay .at, .to {
        * = .at + 1, overlay
        !byte <.to
        * = .at + 3, overlay
        !byte >.to
}

; --- the entries ---------------------------------------------------------------------------------

        * = $aabc, overlay
        jmp prtfac
        * = $af7e, overlay
        jmp norm
        * = $af87, overlay
        jmp int24
        * = $b395, overlay
        jmp int16
        * = $b7f7, overlay
        jmp getadr
        * = $b849, overlay
        jmp faddh
        * = $b850, overlay
        jsr conupk
fsubt   lda facsign             ; $B853
        eor #$ff
        sta facsign
        jmp faddt
!if fsubt != $b853 { !error "FSUBT must be at $B853" }
!if * != $b85c { !error "the subtraction overruns the free BASIC's TI$ table at $B85C" }
        * = $b862, overlay      ; after the TI$ table
half    !byte $80, $00, $00, $00, $00
        jsr conupk              ; $B867, and on into the add at $B86A
!if * != $b86a { !error "FADD must fall into FADDT" }
        * = $ba28, overlay
        jsr conupk
        jmp fmultt              ; $BA2B
        * = $ba8c, overlay
        jmp conupk
        * = $bb0f, overlay
        jsr conupk              ; and on into the divide at $BB12
        * = $bba2, overlay
        jmp movfm
        * = $bc0c, overlay
        jmp movaf
        * = $bc3c, overlay
        jmp int8
        * = $bc9b, overlay
        jmp qint
        * = $bddd, overlay
        jmp fout

; --- the free code the entries cover, moved ---------------------------------------------------------
; Each to free code nothing reaches any more, or to the zero fill.

        * = $a00c, overlay
moved_af7f                      ; was $AF7F: the next character that is not a space
        jsr $a14f
        cmp #' '
        beq moved_af7f
        rts
moved_end

        * = $b84c, overlay      ; after the $B849 entry
moved_af88                      ; was $AF88: the input prompt
        !byte $12, $3f, $92, $00
!if * != $b850 { !error "the prompt overruns the $B850 entry" }

        * = $af81, overlay      ; the rest of the routine that was at $AF7F
moved_b7f8                      ; was $B7F8 (its first instruction)
        jsr $adae
        jmp $b7fb
!if * > $af87 { !error "the moved instruction overruns the $AF87 entry" }

        * = $bae2, overlay      ; the free BASIC's ×10, which nothing called
moved_b392                      ; was $B392-$B3A1: the free BASIC's speed switch
        sta $d07a
        lda #0
        beq +
moved_b399
        sta $d07b
        lda #1
+       sta $d030
        rts
!if * > $baf6 { !error "the speed switch overruns the operator routine at $BAF6" }

        * = $baf9, overlay      ; the free BASIC's /10 and its constant, which nothing used
moved_bc3d                      ; was $BC3D
        ldy #0
        ldx #$57
        jmp $bbd4
!if * > $bb09 { !error "the moved routine overruns the statement at $BB09" }

        * = $bc3f, overlay      ; the rest of the routine that was at $BC3D
digits_hi                       ; was $AABD: the high bytes of 1, 10, 100, 1000, 10000
        !byte $00, $00, $00, $03, $27
!if * > $bc44 { !error "the table overruns $BC44" }

; Their callers.
        +retarget $a1f9, moved_af7f
        +retarget $a298, moved_af7f
        +retarget $a49a, moved_af7f
        +retarget $a57d, moved_af7f
        +retarget $a74a, moved_af7f
        +retarget $a79b, moved_af7f
        +retarget $a8e0, moved_af7f
        +retarget $b1b1, moved_af7f
        +retarget $b3d7, moved_af7f
        +retarget $b48c, moved_af7f
        +retarget $b9c1, moved_af7f
        +retarget $ba2f, moved_af7f
        +retarget_ay $abc5, moved_af88
        +retarget $be2a, moved_b7f8
        +retarget $bbc7, moved_bc3d
        +retarget $b437, digits_hi
        +retarget $bc01, digits_hi
        +retarget $ae07, movfm
        +retarget $bf78, movfm

; The table of the extra statements behind $A4E0 holds each routine's address less one, low bytes at
; $BFEE, high bytes at $BFF1.
        * = $bfee, overlay
        !byte <(moved_b392 - 1), <(moved_b399 - 1)
        * = $bff1, overlay
        !byte >(moved_b392 - 1), >(moved_b399 - 1)


; --- the statements a drive test program needs ----------------------------------------------------
; PRINT of strings and numbers, numeric variables (read, assigned with LET), IF with a relation,
; OPEN, CLOSE and INPUT#. OPEN, CLOSE, INPUT#, IF and the number read from text live in the test
; KERNAL (test-kernal.asm, in the free tape LOAD the runner never reaches), at the addresses named here.

k_getbyte = $e95a       ; a number 0-255 in X
k_fin     = $e97b       ; the number at the text pointer as FAC
k_stvar   = $e9d8       ; FAC into the number variable at $47/$48
k_open    = $eceb
k_input   = $ed1e
k_if      = $efe3
k_close   = $ed91
not_impl  = $bdf0       ; JMP to ?NOT IMPLEMENTED

; Relations are no operators in expressions: the free operator table has no routines for them, and
; IF reads its relation itself. The free code for the two-token relations after it ($A427-$A452) is
; reached no more.
        * = $a415, overlay
        !byte 7                 ; CMP #7: the tokens from ">" on are no operators

; An operand that is not a string, "(" or a sign: a variable (its number or string) or a number.
        * = $ade0, overlay
        jsr operand
        bcs $ae3a               ; a variable's value
        jsr k_fin
        jmp $ae3a
!if * != $adeb { !error "the operand overruns the free code at $ADEB" }

        * = $a427, overlay
operand jsr $a588               ; the free variable lookup; carry set: no variable here
        bcs opnum
        bit $46                 ; a string's name has the top bit of its second byte set
        bmi opstr
        lda #0
        sta $0d
        lda $47
        ldy $48
        jmp movfm               ; FAC = its number; carry set (MOVFM ends on a CPY that matched)
opstr   jsr $e34d               ; the free load of its string
        sec
        rts
opnum   ldy #0                  ; carry clear: a number follows, a digit or "."
        lda ($7a),y
        cmp #'.'
        beq +
        jsr $bcf7               ; the free digit test: carry clear for a digit
        bcs ++
+       clc
        rts
++      jmp not_impl
!if * > $a453 { !error "the operand overruns the free code at $A453" }

; LET of a number variable ran into ?NOT IMPLEMENTED: FAC goes in.
        +retarget $be9e, k_stvar

; IF's end once the test KERNAL's IF found its condition true: GOTO and a line, or THEN and a line
; (a GOTO) or a statement. The free IF at $BBA7 is reached no more; the "=" operator's stub at $BBCD
; (relations are no operators) holds the syntax error.
        * = $bba7, overlay
iftest  jsr moved_af7f
        cmp #$89                ; GOTO
        beq if_goto
        cmp #$a7                ; THEN
        bne if_syn
        jsr $b9c1               ; spaces skipped, the pointer on the next character
        ldy #0
        lda ($7a),y
        jsr $bcf7               ; a digit: carry clear
        bcs +
if_goto jmp $b4a6
+       pla                     ; a statement after THEN: the statement loop runs it
        pla
        jmp $a493
!if * > $bbc7 { !error "IF's end overruns the jump at $BBC7" }
        * = $bbcd, overlay
if_syn  jmp $a6cf
!if iftest != $bba7 { !error "the test KERNAL's IF ends at $BBA7" }

; A comma, then a number 0-255 in X (in the NOPs the statements without a routine ran through).
        * = $bde0, overlay
combyte jsr $b1b1               ; carry clear: a comma was read
        bcs +
        jmp k_getbyte
+       jmp $a6cf               ; ?SYNTAX
!if * > $bdf0 { !error "the comma and byte overrun the jump to ?NOT IMPLEMENTED" }
!if combyte != $bde0 { !error "the test KERNAL reads a comma and a byte at $BDE0" }

; PRINT: strings and numbers; ";" and "," go on without a space (the original's "," moves to the
; next ten-column zone), and a separator last leaves the cursor after the text.
        * = $bf7f, overlay
print   jsr $b9c1               ; the statement's end: carry set (the pointer on it; A not kept)
        bcs pr_cr
pr_item ldy #0
        lda ($7a),y
        cmp #';'
        beq pr_sep
        cmp #','
        beq pr_sep
        jsr $adae
        bit $0d
        bpl +
        jsr $e044               ; the free string print
        jmp print
+       jsr $aabc               ; a number as PRINT prints it
        jmp print
pr_sep  jsr $a14f
        jsr $b9c1
        bcc pr_item
        rts
pr_cr   jmp $f7c1               ; a carriage return
!if * > $bfb4 { !error "PRINT overruns the free PRINT" }

; The statement table: IF, OPEN, CLOSE and INPUT# to their routines; the other statements that ran
; through the NOPs at $BDDE-$BDEF straight to the jump to ?NOT IMPLEMENTED.
!macro statement .token, .to {
        * = $bcff + .token, overlay
        !byte <(.to - 1)
        * = $bd26 + .token, overlay
        !byte >(.to - 1)
}
        +statement $84, k_input
        +statement $8b, k_if
        +statement $9f, k_open
        +statement $a0, k_close
        +statement $81, not_impl
        +statement $82, not_impl
        +statement $83, not_impl
        +statement $85, not_impl
        +statement $87, not_impl
        +statement $8d, not_impl
        +statement $8e, not_impl
        +statement $91, not_impl
        +statement $96, not_impl
        +statement $98, not_impl
        +statement $9a, not_impl
        +statement $9d, not_impl
        +statement $a1, not_impl

!source "test-basic-float.a"
!source "test-basic-fout.a"
