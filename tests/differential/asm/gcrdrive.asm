; A 1541 ROM that turns the disk on track 18 and, after each SYNC, stores the next ten bytes the
; head reads (each taken when byte ready sets V through SO) as one 16-byte record at $0300, 32
; records in all; $10 counts the records.
via2_pb   = $1C00
via2_pa   = $1C01
via2_ddrb = $1C02
via2_ddra = $1C03
via2_pcr  = $1C0C
ptr       = $30

* = $C000
        !fill $2000, $EA
* = $E000
reset   sei
        cld
        ldx #$FF
        txs
        lda #$00
        sta $10
        sta ptr
        sta via2_ddra           ; port A reads the head
        lda #$03
        sta ptr+1
        lda #$6C                ; motor on, lamp on, zone 3; stepper phase 0 unchanged
        sta via2_pb
        lda #$6F
        sta via2_ddrb
        lda #$EE                ; read mode, byte ready on CA1/SO
        sta via2_pcr
record  bit via2_pb             ; PB7 = 0 while the head is over a SYNC
        bmi record
        clv
        ldy #$00
byte    bvc byte
        clv
        lda via2_pa
        sta (ptr),y
        iny
        cpy #10
        bne byte
        clc
        lda ptr
        adc #16
        sta ptr
        bcc +
        inc ptr+1
+       inc $10
        lda $10
        cmp #32
        bne record
done    jmp done
        !fill $FFFA - *, $EA
        !word reset, reset, reset
