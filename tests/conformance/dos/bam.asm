; The file system's BAM (read, allocated, written back), and the commands that change the disk or
; run from it: "S:" (scratch), "N:" (format), "&" (a USR file run in the drive).

; --- the BAM -------------------------------------------------------------------------------------

; X = the offset in the BAM of track zp_t5's entry, Y its sector count.
bam_track
        lda zp_t5
        asl
        asl
        tax
        ldy #21
        lda zp_t5
        cmp #18
        bcc +
        ldy #19
        cmp #25
        bcc +
        ldy #18
        cmp #31
        bcc +
        ldy #17
+       rts

; A new block near zp_t5/zp_t6 (zp_t5 0: anywhere), taken in the BAM; into zp_t5/zp_t6.
; "72, DISK FULL" when none is left.
bam_alloc
        lda zp_t5
        beq ba_scan
        ; the same track, ten sectors on
        lda zp_t6
        clc
        adc #10
        sta zp_t6
        jsr bam_alloc_on_track
        bcc ba_done
ba_scan
        ldx #0
-       lda track_order,x
        beq ++
        sta zp_t5
        lda #0
        sta zp_t6
        stx zp_t4
        jsr bam_alloc_on_track
        bcc ba_done
        ldx zp_t4
        inx
        bne -
++      lda #72
        jmp cmd_error
ba_done
        rts

track_order
        !byte 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1
        !byte 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 0

; A free sector on track zp_t5 from zp_t6 on (wrapping), taken; C set when the track is full.
bam_alloc_on_track
        jsr bam_track
        lda $0700,x
        bne +
        sec
        rts
+       sty zp_t4               ; sectors on the track
        lda zp_t6
-       cmp zp_t4
        bcc +
        sbc zp_t4
        bcs -
+       sta zp_t6
        ldy zp_t4               ; tries
-       jsr bam_is_free
        bcc +
        inc zp_t6
        lda zp_t6
        cmp zp_t4
        bcc ++
        lda #0
        sta zp_t6
++      dey
        bne -
        sec
        rts
+       jsr bam_take
        clc
        rts

; C clear when sector zp_t6 of track zp_t5 is free; X the byte, A the bit.
bam_is_free
        jsr bam_bit
        and $0700,x
        beq +
        clc
        rts
+       sec
        rts

bam_bit
        lda zp_t5
        asl
        asl
        sta zp_t3
        lda zp_t6
        lsr
        lsr
        lsr
        sec
        adc zp_t3
        tax
        lda zp_t6
        and #$07
        sty zp_t3
        tay
        lda bit_of,y
        ldy zp_t3
        rts

; Takes sector zp_t6 of track zp_t5.
bam_take
        jsr bam_bit
        pha
        and $0700,x
        beq +                   ; taken already
        pla
        eor #$ff
        and $0700,x
        sta $0700,x
        lda zp_t5
        asl
        asl
        tax
        dec $0700,x
        rts
+       pla
        rts

; Gives sector zp_t6 of track zp_t5 back.
bam_give
        jsr bam_bit
        pha
        and $0700,x
        bne +                   ; free already
        pla
        ora $0700,x
        sta $0700,x
        lda zp_t5
        asl
        asl
        tax
        inc $0700,x
        rts
+       pla
        rts

; --- scratching ----------------------------------------------------------------------------------

; The file of the entry found (fd_buf, fd_off) is gone: its blocks free, its entry free, the
; directory block written. The BAM is written by the caller.
scratch_found
        lda fd_buf
        jsr point_buf
        ldy fd_off
        iny
        iny
        lda #$00
        sta (zp_ptr),y
        iny
        lda (zp_ptr),y
        sta zp_t5
        iny
        lda (zp_ptr),y
        sta zp_t6
        lda fd_trk
        sta job_trk
        lda fd_sec
        sta job_sec
        ldx fd_buf
        jsr put_block
        ; the chain, through a buffer of its own
        jsr alloc_buf
        sta zp_t2
        lda #72
        sta zp_t1               ; no chain is longer than the disk
-       lda zp_t5
        beq +
        sta job_trk
        lda zp_t6
        sta job_sec
        jsr bam_give
        ldx zp_t2
        jsr get_block
        lda zp_t2
        jsr point_buf
        ldy #0
        lda (zp_ptr),y
        sta zp_t5
        iny
        lda (zp_ptr),y
        sta zp_t6
        dec zp_t1
        bne -
+       ; the directory block back into fd_buf for whoever goes on searching
        lda fd_trk
        sta job_trk
        lda fd_sec
        sta job_sec
        ldx fd_buf
        jmp get_block

; "S:pattern": every file it fits; "01, FILES SCRATCHED,nn,00".
cmd_scratch
        jsr need_bam
        jsr alloc_buf
        sta fd_buf
        ldx #1
        jsr parse_name
        lda #0
        sta zp_t0
        sta fd_trk
        sta dl_type
-       jsr find_file
        bcs +
        lda zp_t0
        pha
        jsr scratch_found
        pla
        sta zp_t0
        inc zp_t0
        jmp -
+       lda zp_t0
        beq +
        jsr write_bam
+       lda #1
        ldx zp_t0
        ldy #0
        jsr set_error
        jmp cmd_abort

; --- "N:" ----------------------------------------------------------------------------------------

; "N:name,id" formats the disk; "N:name" gives a formatted one an empty directory.
cmd_new
        ldx #1
        jsr parse_name
        lda dl_pat_len
        bne +
        lda #34
        jmp cmd_error
+       lda fn_type             ; the ID's first letter, if any
        beq new_clear
        ldx cmd_text_len
        lda cmd_buf-2,x
        sta master_id
        lda cmd_buf-1,x
        sta master_id+1
        ; the controller formats, from track 1, as an execute job for buffer 0
        lda #$4c
        sta $0300
        lda #<controller_format
        sta $0301
        lda #>controller_format
        sta $0302
        lda #1
        sta job_trk
        lda #0
        sta job_sec
        ldx #0
        lda #$e0
        jsr job_run
        bcc new_bam
        jmp disk_error
new_clear
        jsr initialize
new_bam
        ; a fresh BAM: every block free but the BAM's and the first directory block's
        ldx #0
        txa
-       sta $0700,x
        inx
        bne -
        lda #DIR_TRACK
        sta $0700
        lda #1
        sta $0701
        lda #'A'
        sta $0702
        lda #1
        sta zp_t5
-       jsr bam_track
        tya
        sta $0700,x
        lda #$ff
        sta $0701,x
        sta $0702,x
        lda bam_last_byte-17,y
        sta $0703,x
        inc zp_t5
        lda zp_t5
        cmp #36
        bcc -
        lda #$a0
        ldx #$a0-$90+10
-       sta $0790,x
        dex
        bpl -
        ldx #0
-       cpx dl_pat_len
        bcs +
        lda dl_pat,x
        sta $0790,x
        inx
        cpx #16
        bcc -
+       lda master_id
        sta $07a2
        lda master_id+1
        sta $07a3
        lda #'2'
        sta $07a5
        lda #'A'
        sta $07a6
        lda #DIR_TRACK
        sta zp_t5
        lda #0
        sta zp_t6
        jsr bam_take
        inc zp_t6
        jsr bam_take
        jsr write_bam
        ; the first directory block, empty
        jsr alloc_buf
        sta fd_buf
        jsr point_buf
        ldy #0
        tya
-       sta (zp_ptr),y
        iny
        bne -
        lda #$ff
        iny
        sta (zp_ptr),y
        lda #DIR_TRACK
        sta job_trk
        lda #1
        sta job_sec
        ldx fd_buf
        jsr put_block
        lda #1
        sta bam_ok
        jmp cmd_ok

; The third bitmap byte of a track of 17-21 sectors.
bam_last_byte
        !byte $01, $03, $07, $0f, $1f

; --- "&" -----------------------------------------------------------------------------------------

; "&name": the USR file "&name" (its name begins with the "&"), of blocks "address low, high, count
; (0: 256), bytes, checksum", goes into the drive's memory; then the first block's address runs.
cmd_utility
        ldx #0
        jsr parse_name
        jsr need_bam
        jsr alloc_ch
        lda ch_buf,x
        sta fd_buf
        lda #'U'
        sta dl_type
        lda #0
        sta fd_trk
        jsr find_file
        bcc +
        lda #39
        jmp cmd_error
+       ldy fd_off
        iny
        iny
        iny
        lda (zp_ptr3),y
        sta job_trk
        iny
        lda (zp_ptr3),y
        sta job_sec
        ldx cur_ch
        lda job_trk
        sta ch_trk,x
        lda job_sec
        sta ch_sec,x
        jsr read_next
        lda #0
        sta ut_first
ut_block
        jsr ut_byte
        bcs ut_done             ; the file ends between blocks: all loaded
        sta zp_ptr2
        sta ut_sum
        jsr ut_byte_more
        sta zp_ptr2+1
        jsr ut_add
        lda ut_first
        bne +
        inc ut_first
        lda zp_ptr2
        sta ut_start
        lda zp_ptr2+1
        sta ut_start+1
+       jsr ut_byte_more
        sta ut_count
        jsr ut_add
        ldy #0
-       sty ut_y
        jsr ut_byte_more
        ldy ut_y
        sta (zp_ptr2),y
        jsr ut_add
        ldy ut_y
        iny
        cpy ut_count
        bne -
        jsr ut_byte_more
        cmp ut_sum
        beq ut_block
        lda #50                 ; the checksum differs
        jmp cmd_error
ut_done
        jsr free_temps
        lda ut_start
        sta zp_ptr
        lda ut_start+1
        sta zp_ptr+1
        jmp mem_exec

; The next byte of the file in A; C set at its end.
ut_byte
        ldx cur_ch
        jsr read_get
        bcs +
        pha
        ldx cur_ch
        jsr read_step
        pla
        clc
+       rts

; A byte the block cannot do without: "51, OVERFLOW IN RECORD" when the file ends before it.
ut_byte_more
        jsr ut_byte
        bcc +
        lda #51
        jmp cmd_error
+       rts

; The checksum: a sum whose carries come round again.
ut_add
        clc
        adc ut_sum
        adc #0
        sta ut_sum
        rts
