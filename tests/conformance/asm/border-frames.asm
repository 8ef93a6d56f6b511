; Sets the border to 0 at once, then counts it up at the start of each of the next three frames
; (raster line 0, before the first line a frame shows) and reports in line 100 of the third, then
; counts it up once more at the next frame's start: the frame in progress at the report has border 3
; all over, the last one the chip finished before it border 2, the one after it border 4.
* = $c000
        sei
        lda #0
        sta $d020
        ldx #3
leave   lda $d012       ; out of line 0 (or 256) first
        beq leave
line0   lda $d012
        bne line0
        lda $d011       ; line 256 has the same low byte
        bmi line0
        inc $d020
        dex
        bne leave
        lda $d020
        and #$0f
        cmp #4
        beq done
line100 lda $d012
        cmp #100
        bne line100
        lda #$00
        sta $d7ff
        ldx #1
        jmp leave
done    jmp done
