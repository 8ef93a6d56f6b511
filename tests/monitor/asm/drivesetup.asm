; Runs in a 1541's RAM for the monitor's drive reports: VIA1's ATN acknowledge driven low, VIA1 timer 1
; latch $1234 (not started), VIA2's motor and LED on at density 3, $0300-$03FF holding 0-255, then a
; two-instruction loop that counts in X.
!cpu 6510
* = $0500
        sei
        lda $1802
        ora #$1a
        sta $1802
        lda $1800
        and #$e5
        sta $1800
        lda #$34
        sta $1806
        lda #$12
        sta $1807
        lda $1c02
        ora #$6c
        sta $1c02
        lda $1c00
        ora #$6c
        sta $1c00
        ldx #0
fill:
        txa
        sta $0300,x
        inx
        bne fill
loop:
        inx
        jmp loop
