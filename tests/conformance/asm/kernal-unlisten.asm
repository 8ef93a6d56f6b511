; The test KERNAL's UNLISTEN ($FFAE) gives the bus back: after LISTEN, SECOND and UNLISTEN the
; computer pulls none of ATN, CLK and DATA, and A holds the port's value as that release wrote it
; (programs write A back to $DD00 with a line ORed in, and keep the VIC bank so). Run with a drive as
; device 8 (it answers) and none as device 9 (nobody answers, the same release). X is 0 at each call,
; which the free KERNAL's end hands back in A. Reports 0, or the number of the first check that failed.
!source "kernal-timing.a"

main    lda #8
        jsr unlisten_after_listen
        inc check               ; 1: the computer's ATN, CLK and DATA outputs released, device 8
        jsr lines_and_a
        inc check               ; 2: CLK and DATA high on the bus: the drive let go too
        jsr bus_free

        lda #9
        jsr unlisten_after_listen
        inc check               ; 3: the same release after nobody answered, device 9
        jsr lines_and_a

        lda #0
        sta $d7ff
        jmp *

failed  lda check
        sta $d7ff
        jmp *

; LISTEN to device A, SECOND $6F, UNLISTEN; A after UNLISTEN into `after_a`.
unlisten_after_listen
        sta $ba
        lda #0
        sta $90
        lda $ba
        jsr $ffb1               ; LISTEN
        lda #$6f
        jsr $ff93               ; SECOND
        ldx #0
        jsr $ffae               ; UNLISTEN
        sta after_a
        rts

; Port A's outputs ATN (bit 3), CLK (4) and DATA (5) are 0, and bits 0-5 of A are the port's.
lines_and_a
        lda $dd00
        and #%00111000
        bne failed
        lda $dd00
        eor after_a
        and #%00111111
        bne failed
        rts

; CLK and DATA both read high within about 2 ms.
bus_free
        ldy #0
-       lda $dd00
        and #%11000000
        cmp #%11000000
        beq +
        dey
        bne -
        jmp failed
+       rts

check   !byte 0
after_a !byte 0
