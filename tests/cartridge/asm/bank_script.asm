; Plays the accesses the test leaves at SCRIPT over and over, from RAM, with the ROMs' world shut
; out: the processor port stays at $37 so ROML, ROMH and the I/O area are where the cartridge puts
; them. Four bytes an entry: operation, address low, address high, value. Operations: 0 ends a
; pass, 1 reads the address, 2 writes the value to it, 3 reads it and keeps the byte (first pass
; only) in RESULT on. PASSES counts whole passes.
SCRIPT  = $c400
RESULT  = $c600
PASSES  = $c3f0         ; 16-bit
op      = $fb
value   = $fc
kept    = $fd

!source "quiet.a"
        * = $c000
        +quiet
        lda #0
        sta PASSES
        sta PASSES+1
        sta kept

pass    ldx #0
next    lda SCRIPT,x
        beq ended
        sta op
        lda SCRIPT+1,x
        sta rd+1
        sta wr+1
        lda SCRIPT+2,x
        sta rd+2
        sta wr+2
        lda SCRIPT+3,x
        sta value
        inx
        inx
        inx
        inx
        lda op
        cmp #2
        bne rd
        lda value
wr      sta $ffff
        jmp next
rd      lda $ffff
        ldy op
        cpy #3
        bne next
        ldy PASSES              ; kept on the first pass only
        bne next
        ldy PASSES+1
        bne next
        ldy kept
        sta RESULT,y
        inc kept
        jmp next

ended   inc PASSES
        bne pass
        inc PASSES+1
        jmp pass
