; The controller's block work: finding a header, reading, writing and verifying a data block. A block
; is 325 GCR bytes on the disk (its mark, 256 data bytes, the checksum, two zeros); while the
; controller works on it the buffer holds its first 256 and `overflow` the other 69.

        * = $f559

!zone wait_sync
; C clear: a sync is under the head (read port cleared, V clear); C set: none came in about 20 ms.
; A only.
wait_sync_c
        lda #$00
        sta syncto
        lda #SYNC_WAIT
        sta syncto+1
.poll   bit via2_prb
        bpl .found
        dec syncto
        bne .poll
        dec syncto+1
        bne .poll
        sec
        rts
.found  lda via2_pra
        clv
        clc
        rts

; The next sync, or the job ends: error 21.
wait_sync
        jsr wait_sync_c
        bcs +
        rts
+       lda #$03
        jmp job_end

wait_data_tail
        jsr wait_sync
        ldy #$00
        rts

!zone srch
; The job's header: its GCR bytes built from the job's track and sector and the master ID, then
; compared with each header read. Returns with its eighth GCR byte read. When two turns pass without
; it, the job ends: error 27 for the block's header with a bad checksum, 29 for one of another disk,
; else 20.
srch_body
        jsr make_header
        lda nsect
        asl
        asl
        bne +
        lda #$ff
+       sta hcount
        lda #$02
        sta hdrerr
        lda #$00
        sta seentrk
.next   jsr wait_sync
!for i, 0, 6 {
        bvc *
        clv
        lda via2_pra
        sta hbuf + i
        cmp stab + i
        bne .differs + 4 * i
}
        bvc *
        clv
        lda via2_pra
        sta hbuf + 7
        eor stab + 7
        and #$f0                ; its high half closes the first ID character
        bne .miss
        rts                     ; as the eighth byte came: the callers count the bytes after it
.differs
!for i, 1, 7 {
        ldx #i
        bne .rest
}
        ; the rest of a header that differs, for `classify`
.rest   bvc *
        clv
        lda via2_pra
        sta hbuf,x
        inx
        cpx #8
        bne .rest
.miss   jsr classify
        dec hcount
        beq +
        jmp .next
+       lda seentrk
        jsr note_track
        lda hdrerr
        jmp job_end

!zone classify
; A header read that is not the one searched for: the block's own with a bad checksum or another
; disk's ID sets the error to report; a sound one of another track is noted.
classify
        lda hbuf
        cmp #$52
        bne .out
        lda hbuf+1
        and #$c0
        cmp #$40
        bne .out
        jsr decode_hbuf
        lda jobn
        asl
        tax
        lda hdrtrk
        cmp hdrs,x
        bne .other
        lda hdrsec
        cmp hdrs+1,x
        bne .out
        jsr header_sum
        cmp hdrcks
        bne .badsum
        lda #$0b
        sta hdrerr
        rts
.badsum lda #$09
        sta hdrerr
.out    rts
.other  jsr header_sum
        cmp hdrcks
        bne .out
        lda hdrtrk
        sta seentrk
        rts

header_sum
        lda hdrid
        eor hdrid+1
        eor hdrtrk
        eor hdrsec
        rts

!zone make_header
; The job's header in GCR into $24-$2D: $08, checksum, sector, track, ID second, ID first, $0F, $0F.
make_header
        lda jobn
        asl
        tax
        lda #$08
        sta btab
        lda hdrs+1,x
        sta btab+2
        lda hdrs,x
        sta btab+3
        eor btab+2
        eor dskid
        eor dskid+1
        sta btab+1
        jsr encode4
        ldx #4
-       lda gtab,x
        sta stab,x
        dex
        bpl -
        lda dskid+1
        sta btab
        lda dskid
        sta btab+1
        lda #$0f
        sta btab+2
        sta btab+3
        jsr encode4
        ldx #4
-       lda gtab,x
        sta stab+5,x
        dex
        bpl -
        rts

!zone read_any_header
; X syncs allowed. C clear: a sound header read and decoded into $16-$1A. C set: A = $03 when no sync
; came, $02 when none of the syncs began a sound header.
read_any_header
        stx hcount
.next   jsr wait_sync_c
        bcs .nosync
        ldx #0
-       bvc *
        clv
        lda via2_pra
        sta hbuf,x
        inx
        cpx #8
        bne -
        lda hbuf
        cmp #$52
        bne .miss
        lda hbuf+1
        and #$c0
        cmp #$40
        bne .miss
        jsr decode_hbuf
        jsr header_sum
        cmp hdrcks
        bne .miss
        clc
        rts
.miss   dec hcount
        bne .next
        lda #$02
        sec
        rts
.nosync lda #$03
        rts

!zone load_sector
; Read: the job's header, then its data block decoded into the buffer. The data come in even when the
; mark (error 22) or the checksum (error 23) is wrong.
load_sector_body
        jsr srch
        jsr read_data
        jmp job_end

read_data
        jsr wait_sync
        ldy #0
-       bvc *
        clv
        lda via2_pra
        sta (bufpnt),y
        iny
        bne -
-       bvc *
        clv
        lda via2_pra
        sta overflow,y
        iny
        cpy #69
        bne -
        jsr decode_block
        lda dmark
        cmp dbid
        bne .mark
        jsr block_sum
        cmp dcks
        bne .sum
        lda #$01
        rts
.mark   lda #$04
        rts
.sum    lda #$05
        rts

block_sum
        lda #$00
        tay
-       eor (bufpnt),y
        iny
        bne -
        rts

!zone write_job
; Write: the buffer coded first, then its header found; after the header's last two bytes and the
; nine-byte gap come a five-byte sync and the block. Port A's byte is taken as byte-ready comes and
; then shifted out, so each store follows the previous byte's ready, and write mode ends a byte after
; the last one was taken. The buffer is decoded back at the end.
write_job
        lda via2_prb
        and #$10
        bne +
        lda #$08
        jmp job_end
+       jsr encode_block
        jsr srch
        ldx #11
-       bvc *
        clv
        dex
        bne -
        lda #$ff
        sta via2_ddra
        sta via2_pra
        lda #$ce                ; write mode
        sta via2_pcr
        ldx #5
-       bvc *
        clv
        dex
        bne -
        ldy #0
-       lda (bufpnt),y
        sta via2_pra
        bvc *
        clv
        iny
        bne -
-       lda overflow,y
        sta via2_pra
        bvc *
        clv
        iny
        cpy #69
        bne -
        lda #$55                ; the last byte was only taken: it goes out while this one waits
        sta via2_pra
        bvc *
        lda #$ee
        sta via2_pcr
        lda #$00
        sta via2_ddra
        lda #$01
        jmp job_end

!zone verify_job
; Verify: the buffer coded as a write would put it, and compared with the block on the disk.
verify_job
        jsr encode_block
        jsr srch
        jsr wait_sync
        ldy #0
-       bvc *
        clv
        lda via2_pra
        cmp (bufpnt),y
        bne .bad
        iny
        bne -
-       bvc *
        clv
        lda via2_pra
        cmp overflow,y
        bne .bad
        iny
        cpy #69
        bne -
        lda #$01
        jmp job_end
.bad    lda #$07
        jmp job_end
