; A fixed VIC scene for the monitor's vic reports: KERNAL out, CIA1 interrupts off, raster
; interrupts at lines 128 (border red) and 192 (border light blue), sprites 0 and 1 overlapping at
; Y 100, sprite 5 at X 272, an empty screen with one "A" at row 1, column 5 in yellow.
!cpu 6510
* = $c000
start:
        sei
        lda #$35
        sta $01
        lda #$7f
        sta $dc0d
        lda $dc0d
        lda #<irq
        sta $fffe
        lda #>irq
        sta $ffff
        ldx #0
clear:
        lda #$20
        sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $06e8,x
        inx
        bne clear
        lda #$01
        sta $042d
        lda #$07
        sta $d82d
        ldx #63
        lda #$ff
sprite:
        sta $2000,x
        dex
        bpl sprite
        lda #$80
        sta $07f8
        sta $07f9
        sta $07fd
        lda #64
        sta $d000
        lda #100
        sta $d001
        lda #72
        sta $d002
        lda #100
        sta $d003
        lda #$10
        sta $d00a
        lda #128
        sta $d00b
        lda #$20
        sta $d010
        lda #$23
        sta $d015
        lda #$1b
        sta $d011
        lda #128
        sta $d012
        lda #$01
        sta $d01a
        sta $d019
        cli
loop:
        jmp loop

irq:
        pha
        lda #$01
        sta $d019
        lda $d012
        cmp #192
        bcs second
        lda #2
        sta $d020
        lda #192
        sta $d012
        pla
        rti
second:
        lda #14
        sta $d020
        lda #128
        sta $d012
        pla
        rti
