; CIA checks run on the booted machine; each result goes to $C000 + n, and $C0FF = $42 when done.
;   $C000/$C001  CIA2 timer A after a one-shot run with latch 3 (low, high)
;   $C002/$C003  CIA1 timer A after the same run
;   $C004        CIA2 ICR after a force load that followed a one-shot underflow
;   $C005/$C006  $DC08 and $DD08 when polling starts
;   $C007/$C008  $DC08 and $DD08 after about 0.35 s of polling
results = $c000
done    = $c0ff

* = $c100
        sei
        lda #$7f
        sta $dc0d
        sta $dd0d
        lda $dc0d
        lda $dd0d

        ; one-shot timers, latch 3, started together; 20 cycles later both have run out
        lda #$00
        sta $dc0e
        sta $dd0e
        lda #$03
        sta $dc04
        sta $dd04
        lda #$00
        sta $dc05
        sta $dd05
        lda #$09
        sta $dc0e
        sta $dd0e
        jsr pause
        lda $dd04
        sta results+0
        lda $dd05
        sta results+1
        lda $dc04
        sta results+2
        lda $dc05
        sta results+3

        ; CIA2: one-shot underflow leaves ICR bit 0; a force load of the stopped timer follows
        lda $dd0d
        lda #$02
        sta $dd04
        lda #$09
        sta $dd0e
        jsr pause
        lda #$10
        sta $dd0e
        lda $dd0d
        sta results+4

        ; both clocks set to 1:00:00.0 (tenths last: that write starts a stopped clock)
        lda #$80
        sta $dc0e
        sta $dd0e
        lda #$00
        sta $dc0f
        sta $dd0f
        lda #$01
        sta $dc0b
        sta $dd0b
        lda #$00
        sta $dc0a
        sta $dd0a
        sta $dc09
        sta $dd09
        sta $dc08
        sta $dd08
        lda $dc08
        sta results+5
        lda $dd08
        sta results+6

        ; poll the tenths for 18 frames ($D012 passes 0 twice per frame)
        ldx #36
frame   lda $dc08
        sta results+7
        lda $dd08
        sta results+8
        lda $d012
        bne frame
line0   lda $dc08
        sta results+7
        lda $dd08
        sta results+8
        lda $d012
        beq line0
        dex
        bne frame

        lda #$42
        sta done
halt    jmp halt

pause   ldy #8
-       dey
        bne -
        rts
