; A 1541 ROM ($C000-$FFFF) that echoes the serial bus's CLK onto DATA through VIA 1: while CLK is
; asserted the drive pulls DATA, otherwise it lets DATA go. The ATN acknowledge stays off (PB4 high).
via1_pb   = $1800
via1_ddrb = $1802

* = $C000
        !fill $2000, $EA
* = $E000
reset   sei
        ldx #$FF
        txs
        lda #$10
        sta via1_pb
        lda #$1A                ; PB1 DATA out, PB3 CLK out, PB4 ATN acknowledge
        sta via1_ddrb
poll    lda via1_pb
        and #$04                ; PB2: CLK in, 1 = asserted
        beq release
        lda #$12
        sta via1_pb
        jmp poll
release lda #$10
        sta via1_pb
        jmp poll
        !fill $FFFA - *, $EA
        !word reset, reset, reset
