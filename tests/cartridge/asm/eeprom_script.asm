; Drives the GMod2's EEPROM through $DE00 by the steps the test leaves at SCRIPT, once, from RAM.
; Four bytes a step: operation and three parameters. Operations:
;   1 hi lo n  sends the top n bits of hi:lo, the first one in bit 7 of hi
;   2          polls for ready and keeps the count of busy reads
;   3          drops chip select
;   4          keeps data out as it stands (bit 7)
;   5 n        reads n bytes and keeps them
;   0          ends: DONE is set to $42
; What is kept goes to RESULT on, in order.
SCRIPT  = $c400
RESULT  = $c600
DONE    = $c3f0
kept    = $fd
step    = $fe

!source "quiet.a"
        * = $c000
        jmp start
!source "gmod2_eeprom.a"

start   +quiet
        lda #0
        sta DONE
        sta kept
        sta step

next    ldx step
        lda SCRIPT,x
        beq ended
        inx
        inx
        inx
        inx
        stx step
        cmp #1
        beq dosend
        cmp #2
        beq dopoll
        cmp #3
        beq dodrop
        cmp #4
        beq dosample
        cmp #5
        beq doread
        bne next

dosend  lda SCRIPT-3,x
        sta bits+1
        lda SCRIPT-2,x
        sta bits
        ldy SCRIPT-1,x
        jsr send
        jmp next
dopoll  jsr poll
        jmp keep
dodrop  jsr deselect
        jmp next
dosample
        lda GMOD2
        and #$80
        jmp keep
doread  lda SCRIPT-1,x
        sta count
-       jsr readbyte
        ldy kept
        sta RESULT,y
        inc kept
        dec count
        bne -
        jmp next
keep    ldy kept
        sta RESULT,y
        inc kept
        jmp next

ended   jsr deselect
        lda #$42
        sta DONE
-       jmp -
