; The test KERNAL's entries inside free routines, as drive test programs call them: $E9F0 (the start of a
; screen line), and the serial OPEN at $F3D5 and CLOSE at $F642, whose bus calls are recorded: the
; program runs a RAM copy of the KERNAL whose LISTEN, SECOND, CIOUT and UNLISTEN jump to recorders.
; Also $CB, the key held, reads $40 (none). Reports 0, or the number of the first check that failed.
!source "kernal-timing.a"

ptr     = $fb

; Branches to `failed` from anywhere.
!macro failed_if_ne {
        beq +
        jmp failed
+
}
!macro failed_if_cs {
        bcc +
        jmp failed
+
}
!macro failed_if_cc {
        bcs +
        jmp failed
+
}

main    inc check               ; 1: no key held
        lda $cb
        cmp #$40
        +failed_if_ne

        inc check               ; 2: line 24's start, X kept
        ldx #24
        jsr $e9f0
        cpx #24
        +failed_if_ne
        lda $d1
        cmp #<$07c0
        +failed_if_ne
        lda $d2
        cmp #>$07c0
        +failed_if_ne
        inc check               ; 3: line 0's
        ldx #0
        jsr $e9f0
        lda $d1
        cmp #<$0400
        +failed_if_ne
        lda $d2
        cmp #>$0400
        +failed_if_ne

        sei
        ldx #0                  ; the KERNAL copied to the RAM under it
        stx ptr
        lda #$e0
        sta ptr+1
        ldy #0
-       lda (ptr),y
        sta (ptr),y
        iny
        bne -
        inc ptr+1
        bne -
        lda #$35                ; the copy in, the ROM out
        sta $01
        ldx #3
-       ldy entries,x           ; the bus calls' jumps pointed at the recorders
        lda #$4c
        sta $ff00,y
        lda recorders_lo,x
        sta $ff01,y
        lda recorders_hi,x
        sta $ff02,y
        dex
        bpl -

        lda #8
        sta $ba
        lda #$60
        sta $b9
        lda #3
        sta $b7
        lda #<name
        sta $bb
        lda #>name
        sta $bc

        inc check               ; 4: OPEN: LISTEN 8, SECOND $F0, the name, UNLISTEN
        jsr $f3d5
        +failed_if_cs
        ldx #opened - wanted
        jsr expect_log
        inc check               ; 5: CLOSE: LISTEN 8, SECOND $E0, UNLISTEN
        jsr $f642
        +failed_if_cs
        ldx #closed - wanted
        jsr expect_log
        inc check               ; 6: no name: nothing sent
        lda #0
        sta $b7
        jsr $f3d5
        +failed_if_cs
        ldx #nothing - wanted
        jsr expect_log
        inc check               ; 7: no secondary address: nothing sent, nothing closed
        lda #3
        sta $b7
        lda #$ff
        sta $b9
        jsr $f3d5
        +failed_if_cs
        jsr $f642
        +failed_if_cs
        ldx #nothing - wanted
        jsr expect_log
        inc check               ; 8: a device that is not there: carry set, A = 5, nothing more sent
        lda #$6f
        sta $b9
        lda #$80
        sta absent
        jsr $f3d5
        +failed_if_cc
        cmp #5
        +failed_if_ne
        ldx #missing - wanted
        jsr expect_log

        lda #$37
        sta $01
        cli
        lda #0
        sta $d7ff
        jmp *

failed  lda #$37
        sta $01
        lda check
        sta $d7ff
        jmp *

; The log against the entry at wanted + X (its length first); the log emptied.
expect_log
        lda wanted,x
        cmp logged
        bne failed
        tay
        beq +
-       inx
        lda wanted,x
        cmp log-1,y
        bne failed
        dey
        bne -
+       sty logged
        rts

; Each recorder logs its letter and the byte it was given, and keeps X and Y as the bus calls do.
rec_listen
        stx keep_x
        ldx #'L'
        bne record
rec_second
        stx keep_x
        ldx #'S'
        bit absent
        bpl record
        pha
        lda #$80                ; as the bus would: the device did not answer
        sta $90
        pla
        bne record
rec_ciout
        stx keep_x
        ldx #'C'
        bne record
rec_unlsn
        stx keep_x
        ldx #'U'
        lda #0
record  sty keep_y
        ldy logged
        sta log+1,y
        txa
        sta log,y
        iny
        iny
        sty logged
        ldx keep_x
        ldy keep_y
        clc
        rts

check   !byte 0
keep_x  !byte 0
keep_y  !byte 0
absent  !byte 0
logged  !byte 0
log     !fill 16
name    !text "ABC"

entries !byte $b1, $93, $a8, $ae        ; LISTEN, SECOND, CIOUT, UNLISTEN at $FFxx
recorders_lo
        !byte <rec_listen, <rec_second, <rec_ciout, <rec_unlsn
recorders_hi
        !byte >rec_listen, >rec_second, >rec_ciout, >rec_unlsn

; The logs wanted, each its length, then its bytes last first.
wanted
opened  !byte 12, 0, 'U', 'C', 'C', 'B', 'C', 'A', 'C', $f0, 'S', 8, 'L'
closed  !byte 6, 0, 'U', $e0, 'S', 8, 'L'
nothing !byte 0
missing !byte 4, $ff, 'S', 8, 'L'
