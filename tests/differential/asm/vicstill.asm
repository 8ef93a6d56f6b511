; A still picture for comparing the two programs' VIC output: coloured text on every cell, eight
; sprites over the bad lines (two X-expanded, two Y-expanded, two multicolour, one behind the text,
; one past X 255), interrupts off, then an endless loop.
!cpu 6510
* = $c000
start:
        sei
        lda #$7f
        sta $dc0d
        sta $dd0d
        lda $dc0d
        lda $dd0d
        ldx #0
fill:
        txa
        sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $06e8,x
        and #$0f
        sta $d800,x
        sta $d900,x
        sta $da00,x
        sta $dae8,x
        txa
        eor #$5a
        sta $2000,x
        txa
        asl
        sta $2100,x
        inx
        bne fill
        ldx #15
place:
        lda positions,x
        sta $d000,x
        dex
        bpl place
        ldx #7
pointers:
        txa
        ora #$80
        sta $07f8,x
        txa
        clc
        adc #1
        sta $d027,x
        dex
        bpl pointers
        lda #$80
        sta $d010
        lda #$0c
        sta $d01d
        lda #$30
        sta $d017
        lda #$c0
        sta $d01c
        lda #$02
        sta $d01b
        lda #$01
        sta $d025
        lda #$0a
        sta $d026
        lda #$00
        sta $d020
        lda #$0b
        sta $d021
        lda #$ff
        sta $d015
loop:
        jmp loop

; X and Y of sprites 0-7: Y from 54 on, so their DMA meets the bad lines of the first rows.
positions:
        !byte 30, 54, 70, 72, 110, 90, 150, 108, 200, 126, 240, 144, 40, 162, 20, 180
