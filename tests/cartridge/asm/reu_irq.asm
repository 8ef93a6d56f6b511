; Three transfers with the interrupt mask at $E0: two stashes, then a verify that fails. The
; handler reads the status twice per interrupt; RESULT+0.. first reads, RESULT+8.. second reads,
; RESULT+16 the number of interrupts taken.
!source "reu_common.a"
COUNT = RESULT+16
        * = $c000
        +takeOver
        lda #<handler
        sta $fffe
        lda #>handler
        sta $ffff
        lda #0
        sta COUNT
        lda #$55
        sta data
        lda #$e0
        sta REU_MASK
        cli

        lda #$90                ; stash
        jsr transfer
        lda #$90                ; stash again
        jsr transfer
        lda #$aa
        sta data
        lda #$93                ; verify: differs
        jsr transfer
        sei
        +finish

transfer
        ldx #<data
        stx REU_C64LO
        ldx #>data
        stx REU_C64HI
        ldx #0
        stx REU_REULO
        stx REU_REUMID
        stx REU_BANK
        stx REU_LENHI
        stx REU_CONTROL
        inx
        stx REU_LENLO
        sta REU_COMMAND
        ldy #0                  ; time for the interrupt to arrive
-       dey
        bne -
        rts

handler pha
        txa
        pha
        ldx COUNT
        cpx #8
        bcs +
        lda REU_STATUS
        sta RESULT,x
        lda REU_STATUS
        sta RESULT+8,x
+       inc COUNT
        pla
        tax
        pla
        rti

data    !byte 0
