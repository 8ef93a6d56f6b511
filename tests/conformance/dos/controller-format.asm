; Format: the code of an execute job ($FAC7) writes the track under the head as the 1541 lays it out,
; then moves the job's track on, so the job loop steps the head and runs it again, up to track 35.
; The track's length is measured first (erased, marked with a sync, the bytes counted until the mark
; comes round), and what the sectors leave of it is shared out as the gaps after their data blocks.
; Each sector: a five-byte sync, the header (10 GCR bytes), a nine-byte gap of $55, a five-byte sync,
; a data block of 256 zeros, the tail gap. The job's buffer keeps its first three bytes (the jump
; here); the first GCR group of the data block goes at offset FMT_G0, the headers from FMT_HEADERS.
; A track that cannot take the format (no room for four-byte gaps, no mark found, no sector read
; back) ends the job with $06.

        * = $fda3

FMT_G0          = $10
FMT_HEADERS     = $20

!zone format
format_body
        lda via2_prb
        and #$10
        bne +
        lda #$08
        jmp job_end
+       lda drvtrk
        sta ftnum
        jsr fmt_codes
        jsr fmt_measure
        bcs .fail
        jsr fmt_gap
        bcs .fail
        jsr fmt_write
        jsr fmt_verify
        bcs .fail
        lda jobn
        asl
        tax
        lda hdrs,x
        cmp #35
        bcs .done
        adc #1
        sta hdrs,x
        jmp leave
.done   lda #$01
        jmp job_end
.fail   lda #$06
        jmp job_end

!zone fmt_codes
; The headers of the track's sectors and the data block's first group, in GCR, into the buffer.
fmt_codes
        lda #FMT_HEADERS
        sta fhoff
        lda #$00
        sta tmp2
.sector lda #$08
        sta btab
        lda tmp2
        sta btab+2
        lda drvtrk
        sta btab+3
        eor btab+2
        eor dskid
        eor dskid+1
        sta btab+1
        jsr encode4
        jsr .store
        lda dskid+1
        sta btab
        lda dskid
        sta btab+1
        lda #$0f
        sta btab+2
        sta btab+3
        jsr encode4
        jsr .store
        inc tmp2
        lda tmp2
        cmp nsect
        bne .sector
        lda dbid
        sta btab
        lda #$00
        sta btab+1
        sta btab+2
        sta btab+3
        jsr encode4
        lda #FMT_G0
        sta fhoff
.store  ldy fhoff
        ldx #0
-       lda gtab,x
        sta (bufpnt),y
        iny
        inx
        cpx #5
        bne -
        sty fhoff
        rts

!zone fmt_measure
; flen: the track's length in bytes. C set when no disk turns or the mark never came round.
fmt_measure
        lda #$55
        sta via2_pra
        lda #$ff
        sta via2_ddra
        lda #$ce
        sta via2_pcr
        clv
        ldx #0                  ; a byte period is at most 32 cycles: none in 1.8 ms, no disk
-       bvs +
        dex
        bne -
        sec
        rts
+       clv
        ldy #35                 ; 35 * 256 bytes of $55: more than a track holds
        ldx #0
-       bvc *
        clv
        dex
        bne -
        dey
        bne -
        lda #$ff                ; the mark
        sta via2_pra
        ldx #5
-       bvc *
        clv
        dex
        bne -
        lda #$ee
        sta via2_pcr
        lda #$00
        sta via2_ddra
        sta flen+1
        lda #$01
        sta flen
        clv
        bvc *                   ; the first byte after the mark
        clv
.count  lda via2_prb              ; not BIT: that would put PB6 into V
        bpl .mark
        bvc .count
        clv
        inc flen
        bne .count
        inc flen+1
        bne .count
        sec
        rts
        ; the mark's first byte reads as a byte, its sync from the second: four bytes not counted
.mark   clc
        lda flen
        adc #4
        sta flen
        bcc +
        inc flen+1
+       clc
        rts

!zone fmt_gap
; fgap: (flen - sectors * 354) / sectors, at most 255. C set when below 4.
fmt_gap
        ldx nsect
-       sec
        lda flen
        sbc #<354
        sta flen
        lda flen+1
        sbc #>354
        sta flen+1
        bcc .short
        dex
        bne -
        stx fgap
.div    sec
        lda flen
        sbc nsect
        tax
        lda flen+1
        sbc #0
        bcc +
        sta flen+1
        stx flen
        inc fgap
        bne .div
        dec fgap
+       lda fgap
        cmp #4
        bcc .short
        clc
        rts
.short  sec
        rts

!zone fmt_write
; The track, sector after sector. Every byte goes to port A within the byte period after the
; previous byte-ready; a run of equal bytes is stored once.
fmt_write
        lda #$ff
        sta via2_pra
        sta via2_ddra
        lda #$ce
        sta via2_pcr
        clv
        lda #FMT_HEADERS
        sta fhoff
        lda nsect
        sta fleft
.sector ldx #5                  ; port A holds $FF
-       bvc *
        clv
        dex
        bne -
        ldy fhoff
        ldx #10
-       lda (bufpnt),y
        sta via2_pra
        bvc *
        clv
        iny
        dex
        bne -
        sty fhoff
        lda #$55
        sta via2_pra
        ldx #9
-       bvc *
        clv
        dex
        bne -
        lda #$ff
        sta via2_pra
        ldx #5
-       bvc *
        clv
        dex
        bne -
        ldy #FMT_G0
-       lda (bufpnt),y
        sta via2_pra
        bvc *
        clv
        iny
        cpy #FMT_G0 + 5
        bne -
        ldx #64
-       lda #$52                ; four zeros in GCR
        sta via2_pra
        bvc *
        clv
        lda #$94
        sta via2_pra
        bvc *
        clv
        lda #$a5
        sta via2_pra
        bvc *
        clv
        lda #$29
        sta via2_pra
        bvc *
        clv
        lda #$4a
        sta via2_pra
        bvc *
        clv
        dex
        bne -
        lda #$55
        sta via2_pra
        ldx fgap
-       bvc *
        clv
        dex
        bne -
        dec fleft
        beq +
        lda #$ff
        sta via2_pra
        jmp .sector
+       lda #$ee
        sta via2_pcr
        lda #$00
        sta via2_ddra
        rts

        * = $f99f

!zone fmt_verify
; Every sector read back in order: its header as written, its data block as written. C set when one
; is not found within two turns.
fmt_verify
        lda #FMT_HEADERS
        sta fhoff
        lda nsect
        sta fleft
        asl
        asl
        sta hcount
.sector jsr wait_sync
        ldy fhoff
        ldx #8
-       bvc *
        clv
        lda via2_pra
        cmp (bufpnt),y
        bne .miss
        iny
        dex
        bne -
        jsr wait_sync
        ldy #FMT_G0
-       bvc *
        clv
        lda via2_pra
        cmp (bufpnt),y
        bne .miss
        iny
        cpy #FMT_G0 + 5
        bne -
        ldx #64
-       bvc *
        clv
        lda via2_pra
        cmp #$52
        bne .miss
        bvc *
        clv
        lda via2_pra
        cmp #$94
        bne .miss
        bvc *
        clv
        lda via2_pra
        cmp #$a5
        bne .miss
        bvc *
        clv
        lda via2_pra
        cmp #$29
        bne .miss
        bvc *
        clv
        lda via2_pra
        cmp #$4a
        bne .miss
        dex
        bne -
        lda fhoff
        clc
        adc #10
        sta fhoff
        dec fleft
        bne .sector
        clc
        rts
.miss   dec hcount
        bne .sector
        sec
        rts
