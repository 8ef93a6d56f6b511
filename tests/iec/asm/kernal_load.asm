; A C64 program that loads a file through the KERNAL: SETLFS, SETNAM and LOAD with secondary
; address 1 (to the file's own load address). The caller leaves the device number at $C0F0, the
; name's length at $C0F1 and the name at $C100.
;   SYS 49152 loads once. Afterwards $C0F2 holds the processor status LOAD returned (carry in
;             bit 0), $C0F3 its A, $C0F4/$C0F5 the end address, $C0F7 the serial status byte, and
;             $C0F6 turns 1.
;   SYS 49155 loads again and again, counting the loads at $C0F8/$C0F9 (for benchmarks).
!cpu 6502

SETLFS          = $ffba
SETNAM          = $ffbd
LOAD            = $ffd5
serial_status   = $90

device          = $c0f0
name_len        = $c0f1
result_p        = $c0f2
result_a        = $c0f3
end_lo          = $c0f4
end_hi          = $c0f5
done            = $c0f6
result_status   = $c0f7
loads           = $c0f8
name            = $c100

* = $c000

        jmp once
        jmp again

once
        lda #0
        sta done
        jsr load_file
        lda #1
        sta done
        rts

again
        jsr load_file
        inc loads
        bne again
        inc loads+1
        jmp again

load_file
        lda #1
        ldx device
        ldy #1
        jsr SETLFS
        lda name_len
        ldx #<name
        ldy #>name
        jsr SETNAM
        lda #0                  ; load, not verify
        jsr LOAD
        php
        sta result_a
        stx end_lo
        sty end_hi
        pla
        sta result_p
        lda serial_status
        sta result_status
        rts
