; JSR $E8EA, the screen scroll drive test programs call by address: the screen and colour RAM move up
; a line (two while line 0 then goes on from the line that left), the bottom line blanked in the
; cursor's colour, the cursor row moves up with its text and stays on the screen, and the line
; pointers follow it. Last, the way a drive test program scrolls and prints its results: the print
; line set to row 24 under a cursor on row 0, the line length 49, then 42 characters through CHROUT,
; thirty times. Reports 0, or the number of the first check that failed; a stray write to $D7FF from
; a run of lines over the I/O area reports itself.
!source "kernal-timing.a"

ptr     = $fb                   ; a screen line
cptr    = $fd                   ; its colour line
shift   = $02                   ; how many lines the screen should have moved up

main    sei
        lda #7
        sta $0286
        ldy #1
        ; a scroll from row 10
        jsr fill
        lda #10
        sta $d6
        jsr $e8ea
        lda #1
        jsr lines_moved
        iny
        lda $d6
        cmp #9
        bne failed
        iny
        lda $d1
        cmp #<($0400 + 9 * 40)
        bne failed
        lda $d2
        cmp #>($0400 + 9 * 40)
        bne failed
        iny
        lda $f3
        cmp #<($d800 + 9 * 40)
        bne failed
        lda $f4
        cmp #>($d800 + 9 * 40)
        bne failed
        iny
        ldx #24                 ; every line still starts a line of its own
-       lda $d9,x
        bpl failed
        dex
        bpl -
        ; from row 0: the cursor stays there
        iny
        lda #0
        sta $d6
        jsr $e8ea
        lda $d6
        bne failed
        iny
        lda $d1
        ora $f3
        bne failed
        lda $d2
        cmp #$04
        bne failed
        ; from row 24, as the editor scrolls
        iny
        lda #24
        sta $d6
        jsr $e8ea
        lda $d6
        cmp #23
        bne failed
        ; line 1 goes on from line 0: both leave
        iny
        jsr fill
        lda #0
        sta $da
        lda #10
        sta $d6
        jsr $e8ea
        lda #2
        jsr lines_moved
        iny
        lda $d6
        cmp #8
        bne failed
        jmp printing

failed  sty $d7ff
        jmp *

printing
        iny
        lda #0
        sta $d6
        lda #30
        sta shift
--      ldx #25
-       lda #$80
        ora $d9,x
        sta $d9,x
        dex
        bpl -
        lda #49
        sta $d5
        ldx #24
        jsr $e9f0
        lda #0
        sta $d3
        jsr $e8ea
        ldx #42
-       lda #'A'
        jsr $ffd2
        dex
        bne -
        lda $d6
        cmp #25
        bcs failed
        dec shift
        bne --
        ldy #0
        beq failed

; Line n holds the screen code n + 1 in the colour n AND 15. Y kept.
fill    sty $03
        jsr line0
        ldx #0
--      txa
        pha
        ldy #39
-       txa
        clc
        adc #1
        sta (ptr),y
        txa
        and #$0f
        sta (cptr),y
        dey
        bpl -
        jsr next_line
        pla
        tax
        inx
        cpx #25
        bne --
        ldx #24
-       lda #$80                ; every line starts a line of its own
        sta $d9,x
        dex
        bpl -
        ldy $03
        rts

; Whether the screen moved up A lines: line n holds what line n + A held, the bottom lines are spaces
; in colour 7. Y kept; back to `failed` when not.
lines_moved
        sta shift
        sty $03
        jsr line0
        ldx #0
--      txa
        clc
        adc shift
        cmp #25
        bcc +
        lda #$20 - 1            ; a blanked line
        ldx #7
        stx $04
        bne ++
+       pha
        and #$0f
        sta $04
        pla
++      clc
        adc #1
        sta $05
        ldy #39
-       lda (ptr),y
        cmp $05
        bne wrong
        lda (cptr),y
        and #$0f
        cmp $04
        bne wrong
        dey
        bpl -
        jsr next_line
        inc line
        ldx line
        cpx #25
        bne --
        ldy $03
        rts
wrong   pla
        pla
        ldy $03
        jmp failed

line0   lda #0
        sta line
        sta ptr
        sta cptr
        lda #$04
        sta ptr + 1
        lda #$d8
        sta cptr + 1
        rts

next_line
        lda ptr
        clc
        adc #40
        sta ptr
        sta cptr
        bcc +
        inc ptr + 1
        inc cptr + 1
+       rts

line    !byte 0
