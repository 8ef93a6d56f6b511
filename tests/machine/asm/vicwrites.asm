; Writes the video chip's registers in a burst from line 150 of every frame, about twenty lines long:
; sprite positions, colours, the sprite masks, the scroll, mode and memory registers, a dozen writes
; a line, with the eight sprites shown on those lines. A save state made during the burst has
; register-write logs in its "VICX" chunk (every write of the frame so far with its line and cycle,
; and the previous frame's changes) with writes on the line in progress, whose end the sprite unit
; draws from them; the state fuzz targets take it as a seed (a state saved at READY has empty logs).
; Started with SYS 49152.
        * = $c000
        sei
        ldx #0
        lda #130
place   sta $d001,x             ; sprite n at line 130 + 8 n
        clc
        adc #8
        inx
        inx
        cpx #16
        bne place
        lda #$ff
        sta $d015               ; every sprite on
frame   lda #150
line    cmp $d012
        bne line
        ldx #16                 ; sixteen passes of about a line and a quarter
burst   stx $d000               ; sprite 0 and sprite 7 x, the ninth bits
        stx $d00e
        stx $d010
        stx $d027               ; sprite colours, border and background
        stx $d02e
        stx $d020
        stx $d021
        stx $d017               ; expansion, priority, multicolour
        stx $d01b
        stx $d01c
        stx $d01d
        txa
        and #$07
        ora #$18                ; display on, 25 rows, the vertical scroll running
        sta $d011
        sta $d016               ; 40 columns, multicolour on, the horizontal scroll running
        txa
        and #$02
        ora #$14                ; screen at $0400, either character set
        sta $d018
        dex
        bne burst
        jmp frame
