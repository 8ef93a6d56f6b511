; The file system's OPEN and CLOSE by name, and a file written through a channel (SAVE, a sequential
; file): blocks allocated, the directory entry written at OPEN and closed with its size at CLOSE.

; --- opening and closing -------------------------------------------------------------------------

; OPEN with the name in cmd_buf on pend_sa: the directory, a buffer ("#"), or a file.
open_file
        lda pend_sa
        sta cur_sa
        jsr close_quietly
        lda cmd_len
        sta cmd_text_len
        bne +
        lda #34                 ; no name
        jmp cmd_error
+       lda cmd_buf
        cmp #'#'
        bne +
        jmp open_direct
+       cmp #'$'
        bne +
        lda cur_sa
        bne +
        jmp open_dir
+       ldx #0
        jsr parse_name
        lda dl_pat_len
        bne +
        lda #34
        jmp cmd_error
+       ; the mode: channel 1 writes, the others read unless told
        lda fn_mode
        bne +
        lda #'R'
        ldx cur_sa
        cpx #1
        bne +
        lda #'W'
+       sta fn_mode
        cmp #'W'
        bne +
        jmp open_write
+       lda cmd_buf
        cmp #'$'
        beq open_dir_file
        jsr need_bam
        jsr alloc_ch
        lda ch_buf,x
        sta fd_buf
        lda fn_type
        sta dl_type
        lda #$00
        sta fd_trk
        jsr find_file
        bcc +
        lda #62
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
        jmp open_read_at

; "$" on a channel other than 0: the directory's blocks as they are.
open_dir_file
        jsr need_bam
        jsr alloc_ch
        lda #DIR_TRACK
        sta job_trk
        lda #0
        sta job_sec
open_read_at
        ldx cur_ch
        lda job_trk
        sta ch_trk,x
        lda job_sec
        sta ch_sec,x
        lda #CM_READ
        sta ch_mode,x
        jsr read_next
open_done
        ldx cur_sa
        lda cur_ch
        sta sa_chan,x
        jmp cmd_ok

; "#" or "#n": a buffer of the user's.
open_direct
        ldx #NCH-1
-       lda ch_mode,x
        beq +
        dex
        bpl -
        lda #70
        jmp cmd_error
+       stx cur_ch
        lda cmd_text_len
        cmp #2
        bcc od_any
        lda cmd_buf+1
        sec
        sbc #'0'
        cmp #BAM_BUF
        bcs od_bad
        tax
        lda bit_of,x
        and bufs_used
        bne od_bad
        lda bit_of,x
        ora bufs_used
        sta bufs_used
        txa
        jmp +
od_any
        jsr alloc_buf
+       ldx cur_ch
        sta ch_buf,x
        lda #CM_DIRECT
        sta ch_mode,x
        lda #0
        sta ch_pos,x
        jmp open_done
od_bad
        lda #70
        jmp cmd_error

; CLOSE from the bus: the file is finished; channel 15 closes them all.
close_sa
        sta cur_sa
        cmp #15
        bne +
        ldx #14
-       stx cur_sa
        jsr close_quietly
        ldx cur_sa
        dex
        bpl -
        jmp idle
+       jsr close_quietly
        jmp idle

; Closes cur_sa: a file written gets its last block, its entry and the BAM.
close_quietly
        ldx cur_sa
        cpx #15
        bcs +
        lda sa_chan,x
        bmi +
        tax
        stx cur_ch
        lda ch_mode,x
        cmp #CM_WRITE
        bne ++
        jsr write_close
++      ldx cur_sa
        lda #$ff
        sta sa_chan,x
        jmp free_temps
+       rts

; --- writing a file ------------------------------------------------------------------------------

; OPEN for writing: the entry now, with its first block, not yet closed.
open_write
        jsr need_bam
        lda fn_type
        ldx #2                  ; PRG
        cmp #'P'
        beq +
        ldx #3
        cmp #'U'
        beq +
        ldx #1                  ; SEQ
        cmp #'S'
        beq +
        lda cur_sa
        cmp #1
        bne +
        ldx #2
+       stx zp_t6
        jsr alloc_ch
        lda zp_t6
        sta ch_type,x
        lda ch_buf,x
        sta fd_buf
        ; a file of the name already there: replaced with "@", else an error
        lda #0
        sta dl_type
        sta fd_trk
        jsr find_file
        bcs ow_new
        lda fn_replace
        bne +
        lda #63
        jmp cmd_error
+       jsr scratch_found
        jmp ow_slot
ow_new
        jsr find_free
        bcc ow_slot
        jsr extend_dir
ow_slot
        ; fd_trk/fd_sec/fd_off: the entry; its block is in fd_buf
        ldx cur_ch
        lda fd_trk
        sta ch_dirt,x
        lda fd_sec
        sta ch_dirs,x
        lda fd_off
        sta ch_dirx,x
        lda #0
        sta zp_t5
        jsr bam_alloc
        ldx cur_ch
        lda zp_t5
        sta ch_trk,x
        sta ch_ftrk,x
        lda zp_t6
        sta ch_sec,x
        sta ch_fsec,x
        lda #0
        sta ch_blo,x
        sta ch_bhi,x
        ; the entry
        lda fd_buf
        jsr point_buf
        ldy fd_off
        iny
        iny
        lda ch_type,x           ; not closed: bit 7 clear
        sta (zp_ptr),y
        iny
        lda zp_t5
        sta (zp_ptr),y
        iny
        lda zp_t6
        sta (zp_ptr),y
        ldx #0
-       iny
        lda #$a0
        cpx dl_pat_len
        bcs +
        lda dl_pat,x
+       sta (zp_ptr),y
        inx
        cpx #16
        bne -
-       iny
        lda #0
        sta (zp_ptr),y
        tya
        and #$1f
        cmp #$1f
        bne -
        lda fd_trk
        sta job_trk
        lda fd_sec
        sta job_sec
        ldx fd_buf
        jsr put_block
        ldx cur_ch
        lda #CM_WRITE
        sta ch_mode,x
        lda #2
        sta ch_pos,x
        jmp open_done

; rx_byte into the file on channel X; a full block goes to the disk when the next byte comes.
write_put
        lda ch_pos,x
        bne +
        jsr write_full
        ldx cur_ch
+       lda ch_buf,x
        jsr point_buf
        ldy ch_pos,x
        lda rx_byte
        sta (zp_ptr),y
        inc ch_pos,x
        rts

; The full block to its place, linked to a new one.
write_full
        lda ch_trk,x
        sta zp_t5
        lda ch_sec,x
        sta zp_t6
        jsr bam_alloc
        ldx cur_ch
        lda ch_buf,x
        jsr point_buf
        ldy #0
        lda zp_t5
        sta (zp_ptr),y
        iny
        lda zp_t6
        sta (zp_ptr),y
        jsr write_this
        ldx cur_ch
        lda zp_t5
        sta ch_trk,x
        lda zp_t6
        sta ch_sec,x
        lda #2
        sta ch_pos,x
        rts

; Channel X's buffer to ch_trk/ch_sec, one block more.
write_this
        lda ch_trk,x
        sta job_trk
        lda ch_sec,x
        sta job_sec
        inc ch_blo,x
        bne +
        inc ch_bhi,x
+       lda ch_buf,x
        tax
        jsr put_block
        ldx cur_ch
        rts

; CLOSE of a file written: the last block, the entry closed with its size, the BAM.
write_close
        lda ch_buf,x
        jsr point_buf
        ldy #0
        tya
        sta (zp_ptr),y
        lda ch_pos,x
        sec
        sbc #1
        iny
        sta (zp_ptr),y          ; the last byte (a full block: 255)
        jsr write_this
        lda ch_dirt,x
        sta job_trk
        lda ch_dirs,x
        sta job_sec
        lda ch_buf,x
        tax
        jsr get_block
        ldx cur_ch
        lda ch_buf,x
        jsr point_buf
        ldy ch_dirx,x
        iny
        iny
        lda ch_type,x
        ora #$80
        sta (zp_ptr),y
        tya
        clc
        adc #28
        tay
        lda ch_blo,x
        sta (zp_ptr),y
        iny
        lda ch_bhi,x
        sta (zp_ptr),y
        lda ch_buf,x
        tax
        jsr put_block
        ldx cur_ch
        lda #CM_FREE
        sta ch_mode,x
; The BAM to its block.
write_bam
        lda #DIR_TRACK
        sta job_trk
        lda #0
        sta job_sec
        ldx #BAM_BUF
        jmp put_block

; A directory block more, linked after the last: its first entry is the free one.
extend_dir
        lda #DIR_TRACK
        sta zp_t5
        lda fd_sec
        sta zp_t6
        jsr bam_alloc_on_track
        bcc +
        lda #72
        jmp cmd_error
+       ; the last block (in fd_buf) links to the new one
        lda fd_buf
        jsr point_buf
        ldy #0
        lda zp_t5
        sta (zp_ptr),y
        iny
        lda zp_t6
        sta (zp_ptr),y
        lda fd_trk
        sta job_trk
        lda fd_sec
        sta job_sec
        ldx fd_buf
        jsr put_block
        ; the new block, empty
        lda fd_buf
        jsr point_buf
        ldy #0
        tya
-       sta (zp_ptr),y
        iny
        bne -
        lda #$ff
        iny
        sta (zp_ptr),y
        lda zp_t5
        sta fd_trk
        lda zp_t6
        sta fd_sec
        lda #0
        sta fd_off
        rts
