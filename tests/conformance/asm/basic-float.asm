; The test BASIC's floating point entries, called as the drive test programs call them: integers to
; FAC, the loads, add, subtract, multiply, divide and + 0.5 (ARG's and memory's forms), FAC to
; integers, FAC as text, and the print. Each result is checked against the number's own 5-byte form,
; rounded to 32 bits, or against the text BASIC documents. Reports 0, or the number of the first check
; that failed.
!source "kernal-timing.a"
!source "float5.a"

fac     = $61
facsign = $66
ptr     = $fb                   ; the data after a JSR to a check
case    = $fd                   ; the text case being checked

; FAC = the number `.v`, loaded from memory.
!macro fac .v {
        jsr inline_fac
        +float5 .v
}
; ARG = the number `.v`, loaded from memory.
!macro arg .v {
        jsr inline_arg
        +float5 .v
}
; Checks FAC, rounded, is `.v`.
!macro expect .v {
        jsr expect
        +float5 .v
}

main
; Integers to FAC: A (high) and Y (low) signed, a signed byte, and 24 bits under a top byte of one's own.
        lda #0
        ldy #0
        jsr $b395
        +expect 0
        lda #$ff
        ldy #$ff
        jsr $b395
        +expect -1
        lda #$7f
        ldy #$ff
        jsr $b395
        +expect 32767
        lda #$80
        ldy #$00
        jsr $b395
        +expect -32768
        lda #$f2                ; a timer read past its third wrap, as rpm2 and rpm3 take it
        ldy #$bf
        jsr $b395
        +expect -3393
        lda #$2a
        ldy #$f3
        jsr $b395
        +expect 10995
        lda #$80
        jsr $bc3c
        +expect -128
        lda #18
        jsr $bc3c
        +expect 18
        lda #$00                ; 60,000,000 as skew1 builds it
        ldx #$87
        ldy #$93
        sec
        jsr $af87
        lda #$03
        sta $62
        jsr $af7e
        +expect 60000000
        lda #$40
        ldx #$0d
        ldy #$03
        sec
        jsr $af87
        jsr $af7e
        +expect 200000

; ARG + FAC, ARG - FAC, ARG × FAC, ARG / FAC.
        +fac 2.25
        +arg 1.5
        jsr $b86a
        +expect 3.75
        +fac 3
        +arg -5
        jsr $b86a
        +expect -2
        +fac -7
        +arg 7
        jsr $b86a
        +expect 0
        +fac 1
        +arg 1.0 / 1000000.0 / 1000000.0
        jsr $b86a
        +expect 1
        lda #$f2                ; rpm2: the timer - 196634, as ARG - FAC
        ldy #$bf
        jsr $b395
        jsr $bc0c
        +fac 196634
        jsr $b853
        +expect -200027
        +fac 300
        +arg 200000
        jsr $ba2b
        +expect 60000000
        +fac 200000
        +arg 60000000
        jsr $bb12
        +expect 300
        +fac 3
        +arg 1
        jsr $bb12
        +expect 1.0 / 3
        +fac -0.001
        +arg 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0
        jsr $bb12
        +expect -1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000.0
        +fac 299.7
        jsr $b849
        +expect 300.2

; The same with the first operand in memory at A/Y.
        +fac 19
        lda #<c199981
        ldy #>c199981
        jsr $b867
        +expect 200000
        +fac 20
        lda #<c100
        ldy #>c100
        jsr $b850
        +expect 80
        +fac 0.5
        lda #<cm300
        ldy #>cm300
        jsr $ba28
        +expect -150
        +fac 200027
        lda #<c6e9
        ldy #>c6e9
        jsr $bb0f
        +expect 60000.0 * 100000.0 / 200027

; FAC to a 32-bit integer, the fraction dropped, and to 16 bits in A (high) and Y (low).
        +fac 200019.75
        jsr $bc9b
        jsr expect_bytes
        !byte $00, $03, $0d, $53
        +fac -2.5
        jsr $bc9b
        jsr expect_bytes
        !byte $ff, $ff, $ff, $fe
        +fac 300.2
        jsr $b7f7
        jsr expect_ay
        !byte $01, $2c
        +fac 65535
        jsr $b7f7
        jsr expect_ay
        !byte $ff, $ff

; FAC as text.
        lda #<cases
        sta case
        lda #>cases
        sta case+1
-       ldy #0
        lda (case),y
        cmp #$ff
        beq +
        lda case
        ldy case+1
        jsr $bba2
        jsr $bddd
        jsr expect_text
        jmp -
+
; Printed at the cursor, with a cursor right after it.
        jsr $e544               ; clear screen, cursor home
        +fac 300.0012
        jsr $aabc
        inc check
        ldx #8
-       lda printed,x
        cmp $0400,x
        bne failed
        dex
        bpl -
        lda $d3
        cmp #10
        bne failed

        lda #0
        sta $d7ff
        jmp *

failed  lda check
        sta $d7ff
        jmp *

check   !byte 0
printed !scr " 300.0012"

; Takes the A bytes after the JSR that called the routine calling this: ptr at them, and that JSR
; returning past them.
inline  sta count
        tsx
        lda $0103,x             ; the return address: the byte before the data
        sta ptr
        clc
        adc count
        sta $0103,x
        lda $0104,x
        sta ptr+1
        adc #0
        sta $0104,x
        inc ptr
        bne +
        inc ptr+1
+       rts
count   !byte 0

inline_fac
        lda #5
        jsr inline
        lda ptr
        ldy ptr+1
        jmp $bba2
inline_arg
        lda #5
        jsr inline
        lda ptr
        ldy ptr+1
        jmp $ba8c

; FAC rounded and copied to ARG, then both checked against the 5 bytes after the JSR.
expect  lda #5
        jsr inline
        inc check
        jsr $bc0c
        ldx #5
-       lda fac,x
        cmp fac+8,x
        bne +
        dex
        bpl -
        lda $70
        bne +
        ldy #0
        lda fac
        cmp (ptr),y
        bne +
        cmp #0
        beq ++                  ; zero: no mantissa
        lda $62                 ; the sign in the mantissa's top bit
        and #$7f
        sta count
        lda facsign
        and #$80
        ora count
        iny
        cmp (ptr),y
        bne +
-       iny
        lda fac,y
        cmp (ptr),y
        bne +
        cpy #4
        bne -
++      rts
+       jmp failed

; $62-$65 against the 4 bytes after the JSR.
expect_bytes
        lda #4
        jsr inline
        inc check
        ldy #3
-       lda $62,y
        cmp (ptr),y
        bne +
        dey
        bpl -
        rts
+       jmp failed

; A, Y, $15 and $14 against the 2 bytes (high, low) after the JSR.
expect_ay
        sta got_a
        sty got_y
        lda #2
        jsr inline
        inc check
        ldy #0
        lda got_a
        cmp (ptr),y
        bne +
        cmp $15
        bne +
        iny
        lda got_y
        cmp (ptr),y
        bne +
        cmp $14
        bne +
        rts
+       jmp failed
got_a   !byte 0
got_y   !byte 0

; The text at $0100 (A/Y pointing there) against the case's; case moved past it.
expect_text
        inc check
        cmp #$00
        bne +
        cpy #$01
        bne +
        ldx #0
        ldy #5
-       lda (case),y
        cmp $0100,x
        bne +
        inx
        iny
        cmp #0
        bne -
        tya
        clc
        adc case
        sta case
        bcc ++
        inc case+1
++      rts
+       jmp failed

c199981 +float5 199981
c100    +float5 100
cm300   +float5 -300
c6e9    +float5 60000.0 * 100000.0

; The numbers and the texts BASIC documents for them; $FF ends them.
!macro text_case .v, .text {
        +float5 .v
        !text .text, 0
}
cases   +text_case 0, " 0"
        +text_case 1, " 1"
        +text_case -1, "-1"
        +text_case 0.5, " .5"
        +text_case 0.01, " .01"
        +text_case 0.001, " 1E-03"
        +text_case 123.456, " 123.456"
        +text_case 999999999, " 999999999"
        +text_case 1000000000, " 1E+09"
        +text_case 1.0 / 3, " .333333333"
        +text_case 2.0 / 3, " .666666667"
        +text_case -123.5, "-123.5"
        +text_case 1000, " 1000"
        +text_case 1.5 / 100000.0 / 100000.0, " 1.5E-10"
        +text_case 1234567890, " 1.23456789E+09"
        +text_case 30000.5, " 30000.5"
        !byte $ff
