; Drive code for the test DOS's controller tests, run as an execute or jump job from buffer 1
; ($0400): notes the track and port B it runs with, then ends the job the way $04F0 asks.
!cpu 6502
        * = $0400
        lda $22                 ; the track the controller has the head on
        sta $04f1
        lda $1c00
        sta $04f2
        lda $04f0
        beq ok
        cmp #1
        beq code
        cmp #2
        beq back
        lda #$42                ; 3: the slot set by hand, then to the job loop
        sta $01
        jmp $f99c
ok      jmp $fd9e               ; the job ends ok
code    lda #$05                ; the job ends with error 23
        jmp $f969
back    lda #$33                ; the slot set by hand, then a return
        sta $01
        rts
