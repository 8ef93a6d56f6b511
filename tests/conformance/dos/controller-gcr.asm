; GCR: four plain bytes are eight nibbles, each written as a five-bit code, forty bits in five bytes.
; `encode4` codes btab into gtab, `decode5` decodes gtab into btab (a code no nibble has reads as
; nibble 0); the block routines run them over the 65 groups of a data block in place, and
; `decode_stab` over a header. Every path through `decode5` and `decode_stab_body` takes the same
; time, whatever the bytes: drive code times its disk reads around them.

        * = $faca

gcr_codes = [$0a, $0b, $12, $13, $0e, $0f, $16, $17, $09, $19, $1a, $1b, $0d, $1d, $1e, $15]

!zone decode_stab
; $F497: the eight GCR bytes at $24-$2B (a header as read from its first byte) into $16-$1A.
decode_stab_body
        ldx #7
-       lda stab,x
        sta hbuf,x
        dex
        bpl -
        ; falls through

; The header at hbuf into $16-$1A, its mark into hmark.
decode_hbuf
        ldx #4
-       lda hbuf,x
        sta gtab,x
        dex
        bpl -
        jsr decode5
        lda btab
        sta hmark
        lda btab+1
        sta hdrcks
        lda btab+2
        sta hdrsec
        lda btab+3
        sta hdrtrk
        lda hbuf+5
        sta gtab
        lda hbuf+6
        sta gtab+1
        lda hbuf+7
        sta gtab+2
        lda #$00
        sta gtab+3
        sta gtab+4
        jsr decode5
        lda btab
        sta hdrid+1
        lda btab+1
        sta hdrid
        rts

!zone decode5
; gtab's five bytes into btab's four. A and X only.
decode5
        lda gtab                ; code 0: g0 bits 7-3
        lsr
        lsr
        lsr
        tax
        lda gcr_high,x
        sta btab
        lda gtab                ; code 1: g0 bits 2-0, g1 bits 7-6
        and #$07
        asl
        asl
        sta btab+1
        lda gtab+1
        asl
        rol
        rol
        and #$03
        ora btab+1
        tax
        lda gcr_low,x
        ora btab
        sta btab
        lda gtab+1              ; code 2: g1 bits 5-1
        lsr
        and #$1f
        tax
        lda gcr_high,x
        sta btab+1
        lda gtab+1              ; code 3: g1 bit 0, g2 bits 7-4
        and #$01
        asl
        asl
        asl
        asl
        sta btab+2
        lda gtab+2
        lsr
        lsr
        lsr
        lsr
        ora btab+2
        tax
        lda gcr_low,x
        ora btab+1
        sta btab+1
        lda gtab+3              ; code 4: g2 bits 3-0, g3 bit 7
        asl
        lda gtab+2
        rol
        and #$1f
        tax
        lda gcr_high,x
        sta btab+2
        lda gtab+3              ; code 5: g3 bits 6-2
        lsr
        lsr
        and #$1f
        tax
        lda gcr_low,x
        ora btab+2
        sta btab+2
        lda gtab+3              ; code 6: g3 bits 1-0, g4 bits 7-5
        and #$03
        asl
        asl
        asl
        sta btab+3
        lda gtab+4
        lsr
        lsr
        lsr
        lsr
        lsr
        ora btab+3
        tax
        lda gcr_high,x
        sta btab+3
        lda gtab+4              ; code 7: g4 bits 4-0
        and #$1f
        tax
        lda gcr_low,x
        ora btab+3
        sta btab+3
        rts

!zone encode4
; btab's four bytes into gtab's five. A, X and Y.
encode4
        lda btab
        lsr
        lsr
        lsr
        lsr
        tax
        lda btab
        and #$0f
        tay
        lda enc_0,x
        ora enc_1a,y
        sta gtab
        lda enc_1b,y
        sta gtab+1
        lda btab+1
        lsr
        lsr
        lsr
        lsr
        tax
        lda btab+1
        and #$0f
        tay
        lda enc_2,x
        ora enc_3a,y
        ora gtab+1
        sta gtab+1
        lda enc_3b,y
        sta gtab+2
        lda btab+2
        lsr
        lsr
        lsr
        lsr
        tax
        lda btab+2
        and #$0f
        tay
        lda enc_4a,x
        ora gtab+2
        sta gtab+2
        lda enc_4b,x
        ora enc_5,y
        sta gtab+3
        lda btab+3
        lsr
        lsr
        lsr
        lsr
        tax
        lda btab+3
        and #$0f
        tay
        lda enc_6a,x
        ora gtab+3
        sta gtab+3
        lda enc_6b,x
        ora enc_7,y
        sta gtab+4
        rts

!zone encode_block
; The buffer, its mark (dbid) and checksum into the block's 325 GCR bytes, in place from the last
; group to the first: a group's code never reaches the plain bytes of the groups before it.
encode_block
        jsr block_sum
        sta dcks
        lda #<320
        sta gpos
        lda #>320
        sta gpos+1
        ldy #$ff
        lda (bufpnt),y
        sta btab
        lda dcks
        sta btab+1
        lda #$00
        sta btab+2
        sta btab+3
        jsr encode4
        jsr put5
        lda #63
        sta gcount
        lda #4 * 63 - 1
        sta outi
.group  sec
        lda gpos
        sbc #5
        sta gpos
        lda gpos+1
        sbc #0
        sta gpos+1
        ldy outi
        lda (bufpnt),y
        sta btab
        iny
        lda (bufpnt),y
        sta btab+1
        iny
        lda (bufpnt),y
        sta btab+2
        iny
        lda (bufpnt),y
        sta btab+3
        jsr encode4
        jsr put5
        sec
        lda outi
        sbc #4
        sta outi
        dec gcount
        bne .group
        lda dbid
        sta btab
        ldy #0
        lda (bufpnt),y
        sta btab+1
        iny
        lda (bufpnt),y
        sta btab+2
        iny
        lda (bufpnt),y
        sta btab+3
        jsr encode4
        lda #$00
        sta gpos
        sta gpos+1
        jsr put5
        lda #$01
        sta gcrflg
        rts

!zone decode_block
; The block's 325 GCR bytes back into the buffer, in place from the first group: a group's bytes
; never reach the code of the groups after it. The mark into dmark, the checksum byte into dcks.
decode_block
        lda #$00
        sta gpos
        sta gpos+1
        jsr get5
        jsr decode5
        lda btab
        sta dmark
        ldy #0
        lda btab+1
        sta (bufpnt),y
        iny
        lda btab+2
        sta (bufpnt),y
        iny
        lda btab+3
        sta (bufpnt),y
        iny
        sty outi
        lda #63
        sta gcount
.group  jsr get5
        jsr decode5
        ldy outi
        lda btab
        sta (bufpnt),y
        iny
        lda btab+1
        sta (bufpnt),y
        iny
        lda btab+2
        sta (bufpnt),y
        iny
        lda btab+3
        sta (bufpnt),y
        iny
        sty outi
        dec gcount
        bne .group
        jsr get5
        jsr decode5
        ldy #$ff
        lda btab
        sta (bufpnt),y
        lda btab+1
        sta dcks
        lda #$00
        sta gcrflg
        rts

!zone get5
; The five GCR bytes at gpos (the buffer below 256, overflow above) into gtab; gpos moves on.
get5
        ldx #0
        ldy gpos
        lda gpos+1
        bne .high
.low    lda (bufpnt),y
        sta gtab,x
        inx
        iny
        beq .cross
        cpx #5
        bne .low
        sty gpos
        rts
.cross  lda #$01
        sta gpos+1
        cpx #5
        beq .done
.high   lda overflow,y
        sta gtab,x
        inx
        iny
        cpx #5
        bne .high
.done   sty gpos
        rts

!zone put5
; gtab's five bytes to gpos (the buffer below 256, overflow above).
put5
        ldx #0
        ldy gpos
        lda gpos+1
        bne .high
.low    lda gtab,x
        sta (bufpnt),y
        inx
        iny
        beq .cross
        cpx #5
        bne .low
        rts
.cross  cpx #5
        beq .done
.high   lda gtab,x
        sta overflow,y
        inx
        iny
        cpx #5
        bne .high
.done   rts

; --- tables --------------------------------------------------------------------------------------

        * = $f800

; Per five-bit code its nibble, high and low; codes no nibble has read as 0.
gcr_high
!for q, 0, 31 {
        !set .v = 0
        !for n, 0, 15 { !if gcr_codes[n] = q { !set .v = n << 4 } }
        !byte .v
}
gcr_low
!for q, 0, 31 {
        !set .v = 0
        !for n, 0, 15 { !if gcr_codes[n] = q { !set .v = n } }
        !byte .v
}

; Per nibble its code's bits where each of a group's eight codes lands in the five bytes.
enc_0   !for n, 0, 15 { !byte (gcr_codes[n] << 3) & $ff }
enc_1a  !for n, 0, 15 { !byte gcr_codes[n] >> 2 }
enc_1b  !for n, 0, 15 { !byte (gcr_codes[n] << 6) & $ff }
enc_2   !for n, 0, 15 { !byte gcr_codes[n] << 1 }
enc_3a  !for n, 0, 15 { !byte gcr_codes[n] >> 4 }
enc_3b  !for n, 0, 15 { !byte (gcr_codes[n] << 4) & $ff }
enc_4a  !for n, 0, 15 { !byte gcr_codes[n] >> 1 }
enc_4b  !for n, 0, 15 { !byte (gcr_codes[n] << 7) & $ff }
enc_5   !for n, 0, 15 { !byte gcr_codes[n] << 2 }
enc_6a  !for n, 0, 15 { !byte gcr_codes[n] >> 3 }
enc_6b  !for n, 0, 15 { !byte (gcr_codes[n] << 5) & $ff }
enc_7   !for n, 0, 15 { !byte gcr_codes[n] }
