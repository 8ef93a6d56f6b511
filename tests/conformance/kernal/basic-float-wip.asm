; NOT BUILT YET: work in progress on the test BASIC's floating point entries (issue 60, item 3). It is
; test-basic.asm with the entries below overlaid; it does not assemble yet: FOUT's body (now at $C000)
; has no place in the ROM so far. Places found for it: the free code at $A1B1-$A1C7, $A3A5-$A3D5 and
; $B449-$B48B, which only the replaced free add, multiply and divide reached, and the spare bytes left
; in each block (the guards below print them). None of it has run on the machine yet.
;
; The conformance runner's BASIC: the free BASIC (build DEV.210823.FC.1, basic_generic.rom) with the
; original BASIC's signature at $A004, "CBMBASIC", where the free one has its own, "ORGBASIC"
; (cartridge tests tell whether a mode shows the BASIC ROM at $A000 by that text; nothing in the free
; BASIC reads it), and the floating point entries that drive test programs call by address, written
; here from the documented number format and what each entry is documented to do:
;
;   $BBA2  FAC = the 5-byte number at A/Y (low/high); A = FAC's exponent on return
;   $BA8C  ARG = the 5-byte number at A/Y; $6F = the two signs compared; A = FAC's exponent
;   $BC0C  ARG = FAC, rounded first
;   $B395  FAC = the signed 16-bit integer in A (high) and Y (low)
;   $BC3C  FAC = the signed byte in A
;   $AF87  FAC's mantissa = A (low), X, Y (high) under a zero top byte, exponent $A0, positive,
;          left as it stands for the caller to finish and normalise through $AF7E
;   $AF7E  FAC normalised
;   $B86A  FAC = ARG + FAC        $B853  FAC = ARG - FAC        $B849  FAC = FAC + 0.5
;   $BB12  FAC = ARG / FAC ("?DIVISION BY ZERO" for a zero FAC)
;   $BC9B  FAC to a 32-bit signed integer in $62-$65 (high first), the fraction dropped
;   $B7F7  FAC to an unsigned 16-bit integer: A (high) and Y (low), also in $14/$15
;          ("?ILLEGAL QUANTITY" outside 0-65535)
;   $BDDD  FAC as text at $0100, ended by a zero: a space or "-", at most nine significant digits,
;          no trailing zeros, no zero before the point, E notation (" 1E+09", " 1E-03") outside
;          0.01 to 999999999; A/Y = $0100
;   $AABC  FAC printed as PRINT prints a number: that text, then a cursor right (a space to a CMD file)
;
; The numbers: FAC at $61-$66 (exponent with 128 added, 0 for zero; four mantissa bytes, high first,
; top bit set; sign byte, negative when its top bit is set), ARG likewise at $69-$6E, FAC's rounding
; byte at $70; in memory the 5-byte form with the sign in the mantissa's top bit. $22/$23, $26-$2A,
; $56 and $5D-$60 are the work bytes.
;
; The free BASIC keeps a few numeric routines of its own at some of these addresses; its callers of
; them now reach these, which do what the addresses are documented to do. Where an entry covers free
; code that something else reaches, that code moves to the zero fill at $A00C-$A14E with its callers
; pointed there (the routine at $AF7F, the prompt text at $AF88, the first instructions at $B7F8 and
; $BC3D); the rest of the package fills free code only the replaced routines reached.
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
quot    = $26           ; $26-$2A: a quotient's 40 bits
argext  = $56           ; ARG's bits below its fourth byte while it is aligned for an add
fdexp   = $5d           ; FOUT: decimal places the number was moved by (+ divided, - multiplied)
fndig   = $5e           ; FOUT: significant digits
fpoint  = $5f           ; FOUT: digits before the point, $FF when it is written already
digits  = $0110         ; FOUT: the nine digits of the scaled number
text    = $0100

strout      = $ab1e     ; the free BASIC's string print: A/Y the text, ended by a zero
err_divzero = $a6c6     ; the free BASIC's error entries
err_illqty  = $a6c8     ; to be checked on the machine: which of the entries prints which error
err_ovfl    = $a6ca

; Points the absolute JSR or JMP at `.at` to `.to`.
!macro retarget .at, .to {
        * = .at + 1, overlay
        !word .to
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
        * = $b853, overlay
fsubt   lda facsign
        eor #$ff
        sta facsign
        jmp faddt
        * = $ba8c, overlay
        jmp conupk
        * = $bba2, overlay
        jmp movfm
        * = $bc0c, overlay
        jmp movaf
        * = $bc3c, overlay
        jmp int8
        * = $bc9b, overlay
        jmp qint

; --- FAC + ARG, starting at its entry ($B86A-$B8A2: the free add the entry replaces) -----------------

        * = $b86a, overlay
faddt   lda arg
        beq addend              ; adding zero
        lda fac
        bne +
        ldx #5                  ; to zero: the sum is ARG
-       lda arg,x
        sta fac,x
        dex
        bpl -
        inx
        stx facext
addend  rts
+       ldx #0
        stx argext
        cmp arg
        bcs +
        lda facext              ; the larger exponent into FAC
        sta argext
        stx facext
        ldx #5
-       ldy fac,x
        lda arg,x
        sta fac,x
        sty arg,x
        dex
        bpl -
+       sec
        lda fac
        sbc arg
        jmp faddal
!if * > $b8a3 { !error "the add overruns the free add's space" }

; --- FAC / ARG, starting at its entry ($BB12-$BB64: the free divide the entry replaces) -------------

        * = $bb12, overlay
fdivt   lda fac
        bne +
        jmp err_divzero
+       lda arg
        bne +
        jmp zerofac
+       lda facsign
        eor argsign
        sta facsign
        lda arg                 ; the quotient's exponent: ARG's - FAC's + 129, in 1-255
        sec
        sbc fac
        bcc ++
        cmp #127
        bcc +
        jmp err_ovfl
+       adc #129
        bne +++
++      cmp #128
        bcs +
        jmp zerofac
+       sbc #127
+++     sta fac
        ldy #40                 ; quotient bits, the first worth 1
        ldx #0                  ; the remainder's bit above its four bytes
        jmp fdivlp
!if * > $bb65 { !error "the divide overruns the free divide's space" }

; --- FAC to integers ($BF11-$BF51: the free constant and normalise only the free divide used) ------

        * = $bf11, overlay
qint    lda fac
        beq qzero
        lda #$a0
        sec
        sbc fac
        bcc qsign               ; 2^32 and more: out of range, left as it is
        tay
        beq qsign
-       lsr fac+1
        ror fac+2
        ror fac+3
        ror fac+4
        dey
        bne -
qsign   lda #0
        sta facext
        bit facsign
        bpl +
        jsr negm
+       rts
qzero   sta fac+1
        sta fac+2
        sta fac+3
        sta fac+4
        rts

!if * > $bf52 { !error "the integer conversions overrun their space" }

; --- loading FAC and ARG ($BC9E-$BCCB: the free load of FAC its entry replaces) -----------------------

        * = $bc9e, overlay
movfm   ldx #0
        stx facext
        !byte $2c               ; BIT abs: over the next two bytes
conupk  ldx #8
        sta index
        sty index+1
        ldy #0
-       lda (index),y
        sta fac,x
        inx
        iny
        cpy #5
        bne -
        lda fac-4,x             ; the mantissa's first byte, the sign its top bit
        sta fac,x
        ora #$80
        sta fac-4,x
        lda facsign
        eor argsign
        sta sgncmp
        lda fac
        rts
!if * > $bccc { !error "the loads overrun their space" }

; --- the rest, in the zero fill ---------------------------------------------------------------------

        * = $a00c, overlay

; The free routines and text the entries cover, moved.
moved_af7f                      ; was $AF7F: the next character that is not a space
        jsr $a14f
        cmp #$20
        beq moved_af7f
        rts
moved_af88                      ; was $AF88: the input prompt
        !byte $12, $3f, $92, $00
moved_b7f8                      ; was $B7F8 (its first instruction)
        jsr $adae
        jmp $b7fb
moved_bc3d                      ; was $BC3D (its first two instructions)
        ldy #0
        ldx #$57
        jmp $bbd4

; FAC = ARG + FAC, once the exponents are in order: the shift in A.
faddal  tay
        beq aligned
        cpy #40
        bcs addend2             ; ARG is too small to count
-       lsr arg+1
        ror arg+2
        ror arg+3
        ror arg+4
        ror argext
        dey
        bne -
aligned lda facsign
        eor argsign
        bmi subm
        clc
        lda facext
        adc argext
        sta facext
        ldx #4
-       lda fac,x
        adc arg,x
        sta fac,x
        dex
        bne -
        bcc addend2
        inc fac                 ; carried out of the top: one place right
        bne +
        jmp err_ovfl
+       ror fac+1
        ror fac+2
        ror fac+3
        ror fac+4
        ror facext
addend2 rts
subm    sec
        lda facext
        sbc argext
        sta facext
        ldx #4
-       lda fac,x
        sbc arg,x
        sta fac,x
        dex
        bne -
        bcs norm
        jsr negm                ; ARG was the larger: the difference takes its sign
        lda facsign
        eor #$ff
        sta facsign
        ; and normalise

; Normalised: shifted left until the mantissa's top bit is set; zero when nothing is left.
norm    lda fac+1
        ora fac+2
        ora fac+3
        ora fac+4
        ora facext
        beq zerofac
-       lda fac+1
        bmi +
        asl facext
        rol fac+4
        rol fac+3
        rol fac+2
        rol fac+1
        dec fac
        bne -
zerofac lda #0
        sta fac
        sta facsign
        sta facext
+       rts

; The mantissa with its rounding byte negated (two's complement).
negm    sec
        lda #0
        sbc facext
        sta facext
        ldx #4
-       lda #0
        sbc fac,x
        sta fac,x
        dex
        bne -
        rts

; FAC rounded by its rounding byte, then copied to ARG.
movaf   lda fac
        beq ++
        asl facext
        bcc ++
        ldx #4
-       inc fac,x
        bne ++
        dex
        bne -
        lda #$80                ; all ones became zero: the next power of two
        sta fac+1
        inc fac
++      ldx #5
-       lda fac,x
        sta arg,x
        dex
        bpl -
        inx
        stx facext
        stx sgncmp
        rts

; Integers to FAC.
int8    ldy #0                  ; the signed byte in A
        ldx #$88
        bne +
int16   ldx #$90                ; the signed word in A (high) and Y (low)
+       sta fac+1
        sty fac+2
        lda #0
        sta fac+3
        sta fac+4
        stx fac
        sta facext
        lda fac+1
        sta facsign
        bpl norm
        jsr negm
        jmp norm

int24   sta fac+4
        stx fac+3
        sty fac+2
        lda #0
        sta fac+1
        sta facsign
        sta facext
        lda #$a0
        sta fac
        rts

faddh   lda #<half
        ldy #>half
        jsr conupk
        jmp faddt

getadr  lda facsign
        bmi +
        lda fac
        cmp #$91
        bcs +
        jsr qint
        lda fac+3
        ldy fac+4
        sta $15
        sty $14
        rts
+       jmp err_illqty

; FAC printed as PRINT prints a number.
prtfac  jsr fout
        jsr strout
        lda #$1d                ; a cursor right after it on the screen
        ldx $13
        beq +
        lda #' '                ; a space to a CMD file
+       jmp $ffd2

!if * > $a14f { !error "the package overruns the zero fill" }

; --- FAC as text ($BDE0-$BDEF and onward through the moved space below) -------------------------------
; The number is moved by tens into 99999999.95 to 999999999.5, rounded to an integer of nine digits,
; and written from those.

        * = $bddd, overlay
fout    jsr movaf               ; rounded
        lda #' '
        bit facsign
        bpl +
        lda #'-'
+       sta text
        jmp fout2
!if * > $bdf0 { !error "FOUT's start overruns its space" }

        * = $b85c, overlay
half    !byte $80, $00, $00, $00, $00
ten     !byte $84, $20, $00, $00, $00
!if * > $b867 { !error "the constants overrun their space" }

; --- FAC × ARG, the divide's loop and FOUT's helpers ($A9C5-$AABB: the free multiply, which only the
; free FMULT entry at $BA28 reached; that entry now reaches the multiply here) ------------------------

        * = $ba28, overlay
        jmp fmult

        * = $a9c5, overlay
fmult   jsr conupk              ; FAC = the number at A/Y × FAC
fmultt  lda fac                 ; FAC = ARG × FAC
        beq ++++
        lda arg
        bne +
        jmp zerofac
+       lda facsign
        eor argsign
        sta facsign
        lda arg                 ; the product's exponent: ARG's + FAC's - 128, in 1-255
        clc
        adc fac
        bcs +
        bpl +++
        and #$7f
        bne ++
+++     jmp zerofac
+       bpl +
        jmp err_ovfl
+       ora #$80
++      sta fac
        lda #0
        ldx #4
-       sta quot,x
        dex
        bpl -
        ldy #32                 ; a bit of FAC's mantissa a turn, from the lowest
-       lsr fac+1
        ror fac+2
        ror fac+3
        ror fac+4
        bcc +
        clc
        ldx #3
--      lda quot,x
        adc arg+1,x
        sta quot,x
        dex
        bpl --
+       ror quot
        ror quot+1
        ror quot+2
        ror quot+3
        ror quot+4
        dey
        bne -
        jmp qtofac4
++++    rts

; The divide's loop: a bit of the quotient a turn, the remainder in ARG's mantissa (X its 33rd bit).
fdivlp  txa
        bne dsub
        lda arg+1
        cmp fac+1
        bne +
        lda arg+2
        cmp fac+2
        bne +
        lda arg+3
        cmp fac+3
        bne +
        lda arg+4
        cmp fac+4
+       bcc dbit
dsub    sec
        lda arg+4
        sbc fac+4
        sta arg+4
        lda arg+3
        sbc fac+3
        sta arg+3
        lda arg+2
        sbc fac+2
        sta arg+2
        lda arg+1
        sbc fac+1
        sta arg+1
        sec
dbit    rol quot+4
        rol quot+3
        rol quot+2
        rol quot+1
        rol quot
        asl arg+4
        rol arg+3
        rol arg+2
        rol arg+1
        ldx #0
        bcc +
        inx
+       dey
        bne fdivlp
qtofac4 ldx #3
-       lda quot,x
        sta fac+1,x
        dex
        bpl -
qtofac  lda quot+4
        sta facext
        jmp norm


; Carry set when FAC (positive) is at least the positive number at A/Y.
fcmp    sta index
        sty index+1
        ldy #0
-       lda fac,y
        cpy #1
        bne +
        and #$7f
+       cmp (index),y
        bne +
        iny
        cpy #5
        bne -
+       rts

; The 32-bit integer in FAC's mantissa divided by ten; the remainder in A.
idiv10  ldy #32
        lda #0
-       asl fac+4
        rol fac+3
        rol fac+2
        rol fac+1
        rol
        cmp #10
        bcc +
        sbc #10
        inc fac+4
+       dey
        bne -
        rts

!if * > $aabc { !error "the multiply's space overflows" }


; --- FOUT's body -------------------------------------------------------------------------------------

        * = $c000, overlay

fout2   lda #0
        sta facsign
        sta fdexp
        lda fac
        bne fscale
        lda #' '                ; zero: " 0"
        sta text
        lda #'0'
        sta text+1
        ldy #2
        jmp fend
fscale  lda #<c999999999
        ldy #>c999999999
        jsr fcmp
        bcc +
        jsr movaf               ; ARG = FAC; FAC = ARG / 10
        lda #<ten
        ldy #>ten
        jsr movfm
        jsr fdivt
        inc fdexp
        bne fscale
+
flower  lda #<c99999999
        ldy #>c99999999
        jsr fcmp
        bcs +
        lda #<ten
        ldy #>ten
        jsr fmult
        dec fdexp
        jmp flower
+       jsr faddh
        jsr qint
        ldx #8                  ; its nine digits, the last first
-       jsr idiv10
        ora #'0'
        sta digits,x
        dex
        bpl -
        ldx #9                  ; without the trailing zeros
-       lda digits-1,x
        cmp #'0'
        bne +
        dex
        bne -
+       stx fndig
        lda fdexp               ; the point after digit fdexp + 9 when that is -1 to 9
        clc
        adc #10
        cmp #11
        bcc +
        lda #2                  ; else after the first, with an exponent
+       tax
        dex
        stx fpoint
        ldy #1
        txa
        bpl +
        lda #'.'                ; .0d...
        sta text,y
        iny
        lda #'0'
        sta text,y
        iny
        lda #$ff
        sta fpoint
+       ldx #0
-       cpx fpoint
        bne +
        lda #'.'
        sta text,y
        iny
+       lda #'0'
        cpx fndig
        bcs +
        lda digits,x
+       sta text,y
        iny
        inx
        cpx fndig
        bcc -
        lda fpoint
        bmi +
        cpx fpoint
        bcc -
+
        lda fdexp               ; an exponent unless the point fell among the digits
        clc
        adc #10
        cmp #11
        bcc fend
        lda #'E'
        sta text,y
        iny
        lda fdexp               ; the exponent: a sign and two digits
        clc
        adc #8
        ldx #'+'
        bpl +
        eor #$ff
        clc
        adc #1
        ldx #'-'
+       pha
        txa
        sta text,y
        iny
        pla
        ldx #'0'-1
        sec
-       inx
        sbc #10
        bcs -
        adc #'0'+10
        pha
        txa
        sta text,y
        iny
        pla
        sta text,y
        iny
fend    lda #0
        sta text,y
        lda #<text
        ldy #>text
        rts

c999999999 !byte $9e, $6e, $6b, $27, $fe        ; 999999999.5
c99999999  !byte $9b, $3e, $bc, $1f, $fe        ; 99999999.95
