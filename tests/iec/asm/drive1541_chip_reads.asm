; A 1541 program for drive RAM at $0500 that reads its chips between stretches of plain
; instructions of changing length: VIA 1's timer 1 (free-running) and flags, VIA 2's timer 2
; (one-shot, reloaded every pass), then, with the motor on, 256 disk bytes taken as SO signals
; them. Every value lands in RAM, so a chip answering from another cycle than the instruction's
; shows in the drive's RAM. Ends in a loop that keeps reading timer 1.
!cpu 6502

via1_t1cl       = $1804
via1_t1ch       = $1805
via1_acr        = $180b
via1_ifr        = $180d
via2_pb         = $1c00
via2_pa         = $1c01
via2_ddrb       = $1c02
via2_ddra       = $1c03
via2_t2cl       = $1c08
via2_t2ch       = $1c09
via2_acr        = $1c0b
via2_pcr        = $1c0c

timer_lows      = $0300
flags           = $0400
t2_lows         = $0600
disk_bytes      = $0700

* = $0500
        sei
        lda #$40                ; VIA 1 T1 free-running
        sta via1_acr
        lda #$29
        sta via1_t1cl
        lda #$00
        sta via1_t1ch
        sta via2_acr            ; VIA 2 T2 one-shot
        ldx #$00
pass    lda via1_t1cl           ; also clears T1's flag
        sta timer_lows,x
        lda via1_ifr
        sta flags,x
        lda via2_t2cl
        sta t2_lows,x
        txa                     ; 0-15 extra loops: stretches of every length
        and #$0f
        tay
wait    dey
        bpl wait
        txa
        and #$3f
        bne next
        lda #$40                ; every 64th pass T2 starts again from $0040
        sta via2_t2cl
        lda #$00
        sta via2_t2ch
next    inx
        bne pass

        lda #$6f                ; PB0-3, PB5-6 outputs
        sta via2_ddrb
        lda #$00                ; port A reads the head
        sta via2_ddra
        lda #$ee                ; read mode, SO on byte ready
        sta via2_pcr
        lda #$64                ; density 3, motor on
        sta via2_pb
        ldy #$00
byte    bvc byte
        clv
        lda via2_pa
        sta disk_bytes,y
        iny
        bne byte

idle    lda via1_t1cl
        sta timer_lows
        jmp idle
