; Sizes the REU as programs do: is it there ($DF02-$DF05 keep what is written), then a marker
; stashed into every bank from 255 down to 0 and fetched back from bank 0 up; the first bank that
; does not hold its own number is the bank count. RESULT: count low, count high.
!source "reu_common.a"
        * = $c000
        +takeOver
        lda #$a5
        sta REU_C64LO
        lda #$5a
        sta REU_REUMID
        lda REU_C64LO
        cmp #$a5
        bne absent
        lda REU_REUMID
        cmp #$5a
        bne absent

        ldx #$ff
store   stx marker
        lda #<marker
        jsr point
        lda #$90                ; stash, at once
        sta REU_COMMAND
        dex
        cpx #$ff
        bne store

        ldx #0
check   lda #<copy
        jsr point
        lda #$91                ; fetch, at once
        sta REU_COMMAND
        cpx copy
        bne found
        inx
        bne check
        lda #0                  ; all 256 banks hold their own number
        sta RESULT
        lda #1
        sta RESULT+1
        jmp done
found   stx RESULT
        lda #0
        sta RESULT+1
done    +finish

absent  lda #0
        sta RESULT
        sta RESULT+1
        jmp done

; C64 address A in this page, REU address $0000 of bank X, one byte.
point   sta REU_C64LO
        lda #>marker
        sta REU_C64HI
        lda #0
        sta REU_REULO
        sta REU_REUMID
        sta REU_LENHI
        sta REU_CONTROL
        stx REU_BANK
        lda #1
        sta REU_LENLO
        rts

        * = $c200
marker  !byte 0
copy    !byte 0
