; Runs a script of KERNAL file calls on device 8 that a test put at $C000, and writes what each step
; got to $8000 on; $7FFF = $AA once the script has ended. Steps (the first byte names it):
;   1 lfn sa len name...        OPEN; out: A (the KERNAL's error, 0 none), ST
;   2 lfn                       CLOSE
;   3 lfn len bytes...          CHKOUT, the bytes, CLRCHN; out: ST
;   4 lfn                       CHKIN, bytes until ST is not 0 (at most 4 KB), CLRCHN;
;                               out: length (2 bytes), the bytes, ST
;   5 lo hi len name...         LOAD to lo/hi (secondary address 0); out: C, end lo, end hi, ST
;   6 lo hi endlo endhi len name...   SAVE lo/hi up to endlo/endhi; out: C, ST
;   7 device                    the device of the steps after it (8 at first)
;   8 lo hi count               M-R of count bytes at lo/hi through LISTEN, CIOUT, UNLISTEN, then
;                               TALK and ACPTR count times, the status left as it was; out: the
;                               bytes, ST
;   0                           the end

script  = $c000
out     = $8000
sp      = $fb                   ; 2: the step's bytes
op      = $fd                   ; 2: where the next result goes
count   = $02                   ; 2

        * = $6000
        lda #<script
        sta sp
        lda #>script
        sta sp+1
        lda #<out
        sta op
        lda #>out
        sta op+1
        lda #8
        sta device
next
        jsr take
        beq done
        cmp #1
        beq do_open
        cmp #2
        beq do_close
        cmp #3
        beq do_put
        cmp #4
        bne +
        jmp do_get
+       cmp #5
        bne +
        jmp do_load
+       cmp #8
        bne +
        jmp do_peek
+       jmp do_save
done
        lda #$aa
        sta $7fff
        jmp *

; The next script byte in A (Z from it).
take
        ldy #0
        lda (sp),y
        inc sp
        bne +
        inc sp+1
+       cmp #0
        rts

; A to the results.
give
        ldy #0
        sta (op),y
        inc op
        bne +
        inc op+1
+       rts

give_st
        jsr $ffb7
        jmp give

; SETNAM with the script's length and name; the name is skipped.
name
        jsr take
        pha
        ldx sp
        ldy sp+1
        jsr $ffbd
        pla
        clc
        adc sp
        sta sp
        bcc +
        inc sp+1
+       rts

do_open
        jsr take
        pha
        jsr take
        tay
        pla
        ldx device
        jsr $ffba
        jsr name
        jsr $ffc0
        bcs +
        lda #0
+       jsr give
        jsr give_st
        jmp next

do_close
        jsr take
        jsr $ffc3
        jmp next

do_put
        jsr take
        tax
        jsr $ffc9
        jsr take
        sta count
-       lda count
        beq +
        jsr take
        jsr $ffd2
        dec count
        jmp -
+       jsr $ffcc
        jsr give_st
        jmp next

do_get
        jsr take
        tax
        jsr $ffc6
        lda op                  ; the length goes first
        sta length
        lda op+1
        sta length+1
        lda #0
        sta count
        sta count+1
        jsr give
        jsr give
-       jsr $ffcf
        jsr give
        inc count
        bne +
        inc count+1
+       jsr $ffb7
        bne +
        lda count+1
        cmp #$10
        bcc -
+       jsr $ffcc
        lda length
        sta $22
        lda length+1
        sta $23
        ldy #0
        lda count
        sta ($22),y
        iny
        lda count+1
        sta ($22),y
        jsr give_st
        jmp next

length  !word 0
device  !byte 8

do_load
        jsr take
        pha
        jsr take
        pha
        lda #1
        ldx device
        ldy #0
        jsr $ffba
        jsr name
        pla
        tay
        pla
        tax
        lda #0
        jsr $ffd5
        php
        stx $24
        sty $25
        pla
        and #1
        jsr give
        lda $24
        jsr give
        lda $25
        jsr give
        jsr give_st
        jmp next

do_save
        jsr take
        sta $22
        jsr take
        sta $23
        jsr take
        pha
        jsr take
        pha
        lda #1
        ldx device
        ldy #1
        jsr $ffba
        jsr name
        pla
        tay
        pla
        tax
        lda #$22
        jsr $ffd8
        php
        pla
        and #1
        jsr give
        jsr give_st
        jmp next

do_peek
        lda device
        jsr $ffb1               ; LISTEN
        lda #$6f
        jsr $ff93               ; SECOND
        lda #'M'
        jsr $ffa8
        lda #'-'
        jsr $ffa8
        lda #'R'
        jsr $ffa8
        jsr take
        jsr $ffa8
        jsr take
        jsr $ffa8
        jsr take
        sta count
        jsr $ffa8
        jsr $ffae               ; UNLISTEN
        lda device
        jsr $ffb4               ; TALK
        lda #$6f
        jsr $ff96               ; TKSA
-       jsr $ffa5               ; ACPTR
        jsr give
        dec count
        bne -
        jsr $ffab               ; UNTALK
        jsr give_st
        jmp next
