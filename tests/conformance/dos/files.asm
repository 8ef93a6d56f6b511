; The file system: buffers and channels, the directory (searched with a pattern, listed as LOAD"$"
; gives it), files read and written through channels 0-14, the BAM, "&", "N:" and "S:".
;
; A channel record holds one open file: its mode, its buffer and where it stands. Channel 0 reads
; (LOAD), channel 1 writes a program (SAVE), 2-14 read or write a file by name; the directory has a
; record of its own whose lines are built in dl_line as they are sent.

; --- buffers and channel records -----------------------------------------------------------------

; A = the buffer's page.
buf_page
        clc
        adc #$03
        rts

; zp_ptr = the start of buffer A.
point_buf
        jsr buf_page
        sta zp_ptr+1
        lda #$00
        sta zp_ptr
        rts

; A free buffer into A, the highest first (drive programs live in the low ones); "70, NO CHANNEL"
; when none is left.
alloc_buf
        ldx #3
-       lda bit_of,x
        and bufs_used
        beq +
        dex
        bpl -
        lda #70
        jmp cmd_error
+       lda bit_of,x
        ora bufs_used
        sta bufs_used
        txa
        rts

bit_of
        !byte $01, $02, $04, $08, $10, $20, $40, $80

; A free channel record into X with a buffer; "70, NO CHANNEL" when none is left.
alloc_ch
        ldx #NCH-1
-       lda ch_mode,x
        beq +
        dex
        bpl -
        lda #70
        jmp cmd_error
+       stx cur_ch
        jsr alloc_buf
        ldx cur_ch
        sta ch_buf,x
        lda #CM_READ            ; taken; the caller says for what
        sta ch_mode,x
        rts

; Channel records no secondary address holds are free again, and so are their buffers.
free_temps
        lda #1 << BAM_BUF
        sta bufs_used
        ldx #NCH-1
--      ldy #14
-       txa
        cmp sa_chan,y
        beq +
        dey
        bpl -
        lda #CM_FREE            ; no one's
        sta ch_mode,x
        beq ++
+       ldy ch_buf,x
        lda bit_of,y
        ora bufs_used
        sta bufs_used
++      dex
        bpl --
        rts

; --- the bus's view of the channels ---------------------------------------------------------------

; The byte the talk channel sends next in A, eoi_flag bit 7 set when it is the last; C set when
; there is none.
chan_get
        lda tlk_sa
        cmp #15
        bne +
        jmp err_get
+       tax
        lda sa_chan,x
        bmi cg_none
        tax
        stx cur_ch
        lda ch_mode,x
        cmp #CM_READ
        bne +
        jmp read_get
+       cmp #CM_DIR
        bne +
        jmp dir_get
+       cmp #CM_DIRECT
        beq direct_get
cg_none
        sec
        rts

; Past the byte sent.
chan_step
        lda tlk_sa
        cmp #15
        bne +
        jmp err_step
+       tax
        lda sa_chan,x
        bmi cs_none
        tax
        stx cur_ch
        lda ch_mode,x
        cmp #CM_READ
        bne +
        jmp read_step
+       cmp #CM_DIR
        bne +
        jmp dir_step
+       cmp #CM_DIRECT
        bne cs_none
        inc ch_pos,x
cs_none
        rts

; rx_byte to the listen session: the command or name, or the file open for writing.
chan_put
        lda lsn_open
        bne cp_command
        lda lsn_sa
        cmp #15
        beq cp_command
        tax
        bmi cp_drop
        lda sa_chan,x
        bmi cp_drop
        tax
        stx cur_ch
        lda ch_mode,x
        cmp #CM_WRITE
        bne +
        jmp write_put
+       cmp #CM_DIRECT
        bne cp_drop
        lda ch_buf,x
        jsr point_buf
        ldy ch_pos,x
        lda rx_byte
        sta (zp_ptr),y
        inc ch_pos,x
cp_drop
        rts
cp_command
        ldx cmd_len
        cpx #CMD_MAX
        bcs +
        lda rx_byte
        sta cmd_buf,x
        inc cmd_len
        rts
+       lda #$01
        sta cmd_over
        rts

; A buffer as it is, from its pointer on; the last byte is the buffer's last.
direct_get
        lda ch_buf,x
        jsr point_buf
        ldy ch_pos,x
        lda #$00
        cpy #$ff
        bne +
        lda #$80
+       sta eoi_flag
        lda (zp_ptr),y
        clc
        rts

; --- reading a file ------------------------------------------------------------------------------

; ch_end: 0 more blocks follow, 1 this is the last, 2 all sent.
read_get
        lda ch_end,x
        cmp #2
        bne +
        sec
        rts
+        lda ch_buf,x
        jsr point_buf
        ldy ch_pos,x
        lda #$00
        sta eoi_flag
        lda ch_end,x
        beq +
        tya
        cmp ch_last,x
        bne +
        lda #$80
        sta eoi_flag
+       lda (zp_ptr),y
        clc
        rts

read_step
        lda ch_pos,x
        cmp ch_last,x
        beq +
        inc ch_pos,x
        rts
+       lda ch_end,x
        beq read_next
        lda #2
        sta ch_end,x
        rts

; The block at ch_trk/ch_sec into channel X's buffer, its link taken.
read_next
        lda ch_trk,x
        sta job_trk
        lda ch_sec,x
        sta job_sec
        lda ch_buf,x
        tax
        jsr get_block
        ldx cur_ch
; The link of the block in channel X's buffer: the next block, or the last byte of this one.
take_link
        lda ch_buf,x
        jsr point_buf
        lda #2
        sta ch_pos,x
        ldy #$00
        lda (zp_ptr),y
        beq +
        sta ch_trk,x
        iny
        lda (zp_ptr),y
        sta ch_sec,x
        lda #$ff
        sta ch_last,x
        lda #0
        sta ch_end,x
        rts
+       iny
        lda (zp_ptr),y
        sta ch_last,x
        ldy #1
        cmp #2
        bcs +
        ldy #2                  ; an empty block: nothing to send
+       tya
        sta ch_end,x
        rts

; --- the directory -------------------------------------------------------------------------------

; Reads directory block job_trk/job_sec into buffer X.
read_dir_block
        stx zp_t3
        lda job_trk
        cmp #DIR_TRACK
        bne +
        lda job_sec
        cmp #19
        bcs +
        ldx zp_t3
        jmp get_block
+       lda #71                 ; the directory leaves its track
        ldx job_trk
        ldy job_sec
        jsr set_error
        jmp cmd_abort

; Finds the first entry after fd_trk/fd_sec/fd_off (fd_trk 0: from the start) that the pattern
; and type letter (dl_pat, dl_type) fit, its block in buffer fd_buf and zp_ptr3 at the block; C set
; when there is none. With find_free instead: the first entry not in use.
find_file
        lda #$00
        sta find_free_flag
        beq ff_go
find_free
        lda #$01
        sta find_free_flag
        lda #$00
        sta fd_trk
ff_go
        lda fd_trk
        bne ff_next
        lda #DIR_TRACK
        sta job_trk
        lda #1
        sta job_sec
        lda #20
        sta fd_hops
ff_read
        ldx fd_buf
        jsr read_dir_block
        lda job_trk
        sta fd_trk
        lda job_sec
        sta fd_sec
        lda #$00
        sta fd_off
        beq ff_entry
ff_next
        lda fd_off
        clc
        adc #$20
        sta fd_off
        bcc ff_entry
        ; the block is done: its link
        lda fd_buf
        jsr point_buf
        ldy #$00
        lda (zp_ptr),y
        beq ff_none
        sta job_trk
        iny
        lda (zp_ptr),y
        sta job_sec
        dec fd_hops
        bne ff_read
ff_none
        sec
        rts
ff_entry
        lda fd_buf
        jsr point_buf
        ldy fd_off
        iny
        iny
        lda (zp_ptr),y          ; the type
        ldx find_free_flag
        beq +
        cmp #$00
        bne ff_next
        beq ff_found
+       cmp #$00
        beq ff_next
        jsr type_fits
        bcs ff_next
        lda fd_off
        clc
        adc #5
        sta zp_ptr
        jsr name_fits
        bcs ff_next
ff_found
        lda fd_buf
        jsr buf_page
        sta zp_ptr3+1
        lda #$00
        sta zp_ptr3
        clc
        rts

; Does file type A fit dl_type? C clear when it does.
type_fits
        ldx dl_type
        beq +
        and #$07
        tay
        txa
        cmp type_letters,y
        bne ++
+       clc
        rts
++      sec
        rts

type_letters
        !text "DSPURRRR"

; Does the name at (zp_ptr) fit the pattern? '*' fits the rest, '?' any one letter. C clear if so.
name_fits
        ldy #$00
-       cpy dl_pat_len
        beq nf_pattern_done
        lda dl_pat,y
        cmp #'*'
        beq nf_yes
        cpy #16
        beq nf_no
        lda (zp_ptr),y
        cmp #$a0
        beq nf_no
        lda dl_pat,y
        cmp #'?'
        beq +
        cmp (zp_ptr),y
        bne nf_no
+       iny
        bne -
nf_pattern_done
        cpy #16
        beq nf_yes
        lda (zp_ptr),y
        cmp #$a0
        bne nf_no
nf_yes
        clc
        rts
nf_no
        sec
        rts

; Takes the name from cmd_buf at X on: "@" (replace), a drive ("0:"), the name up to a comma,
; then ",type" and ",mode" letters. Into dl_pat/dl_pat_len, fn_replace, fn_type, fn_mode.
parse_name
        lda #$00
        sta fn_replace
        sta fn_type
        sta fn_mode
        sta dl_pat_len
        sta dl_type
        cpx cmd_text_len
        bcs pn_done
        lda cmd_buf,x
        cmp #'@'
        bne +
        inc fn_replace
        inx
+       ; a drive: "0:" or ":"
        stx zp_t0
-       cpx cmd_text_len
        beq +
        lda cmd_buf,x
        inx
        cmp #':'
        bne -
        stx zp_t0               ; the name starts after the colon
+       ldx zp_t0
        ldy #$00
-       cpx cmd_text_len
        beq pn_done
        lda cmd_buf,x
        inx
        cmp #','
        beq pn_options
        cmp #'='
        beq pn_list_type
        cpy #16
        bcs -
        sta dl_pat,y
        iny
        sty dl_pat_len
        bne -
pn_options
        jsr pn_letter
        sta fn_type
        jsr pn_skip_to_comma
        jsr pn_letter
        sta fn_mode
pn_done
        rts
pn_list_type
        jsr pn_letter
        sta dl_type
        rts
pn_letter
        lda #$00
        cpx cmd_text_len
        bcs +
        lda cmd_buf,x
        and #$7f
+       rts
pn_skip_to_comma
-       cpx cmd_text_len
        bcs +
        lda cmd_buf,x
        inx
        cmp #','
        bne -
+       rts

; --- the directory as a program ------------------------------------------------------------------

; OPEN of "$": the header line now, a line per file as the lines go out, then the blocks free.
open_dir
        ldx #1
        jsr parse_name
        lda dl_pat_len
        bne +
        lda #'*'
        sta dl_pat
        inc dl_pat_len
+       jsr need_bam
        jsr alloc_ch
        lda #CM_DIR
        sta ch_mode,x
        lda ch_buf,x
        sta fd_buf
        lda #$00
        sta fd_trk
        ; the header line
        ldx #31
-       lda dir_head,x
        sta dl_line,x
        dex
        bpl -
        ldx #22
-       lda $0790,x             ; disk name, ID and DOS type as the BAM has them
        cmp #$a0
        bne +
        lda #' '
+       sta dl_line+8,x
        dex
        bpl -
        lda #'"'
        sta dl_line+8+16
        lda #' '
        sta dl_line+8+17
        lda #1
        sta dl_stage
        lda #32
        sta dl_len
        lda #0
        sta dl_pos
        jmp open_done

dir_head
        !byte $01, $04, $01, $01, $00, $00, $12, '"'
        !fill 23, ' '
        !byte $00

dir_get
        lda dl_stage
        cmp #3
        bne +
        sec
        rts
+       ldy #$00
        cmp #2
        bne +
        ldx dl_pos
        inx
        cpx dl_len
        bne +
        ldy #$80
+       sty eoi_flag
        ldx dl_pos
        lda dl_line,x
        clc
        rts

dir_step
        inc dl_pos
        lda dl_pos
        cmp dl_len
        bcc +
        lda dl_stage
        cmp #2
        bne dir_line
        lda #3
        sta dl_stage
+       rts

; The next line: a file the pattern fits, else the blocks free.
dir_line
        lda #0
        sta dl_pos
        jsr find_file
        bcc +
        jmp dir_free_line
+        ; link, blocks
        ldy fd_off
        tya
        clc
        adc #30
        tay
        lda (zp_ptr3),y
        sta zp_t5               ; blocks
        sta dl_line+2
        iny
        lda (zp_ptr3),y
        sta zp_t6
        sta dl_line+3
        lda #$01
        sta dl_line
        sta dl_line+1
        ldx #4
        ; a space less for each digit the number has more than one
        lda #3
        sta zp_t4
        lda zp_t6
        bne +++
        lda zp_t5
        cmp #10
        bcc ++
        dec zp_t4
        cmp #100
        bcc ++
+++     lda #1
        sta zp_t4
++      lda #' '
-       sta dl_line,x
        inx
        dec zp_t4
        bne -
        lda #'"'
        sta dl_line,x
        inx
        ; the name: the closing quote at its first shifted space, letters after it plain
        lda #$00
        sta zp_t4               ; quote placed
        ldy fd_off
        tya
        clc
        adc #5
        tay
        lda #16
        sta zp_t2
-       lda (zp_ptr3),y
        bit zp_t4
        bmi +
        cmp #$a0
        bne ++
        lda #$80
        sta zp_t4
        lda #'"'
        bne ++
+       and #$7f
++      sta dl_line,x
        inx
        iny
        dec zp_t2
        bne -
        lda #'"'
        bit zp_t4
        bpl +
        lda #' '
+       sta dl_line,x
        inx
        ; "*" for a file not closed, the type, "<" for a locked one
        ldy fd_off
        iny
        iny
        lda (zp_ptr3),y
        sta zp_t5
        lda #' '
        bit zp_t5
        bmi +
        lda #'*'
+       sta dl_line,x
        inx
        lda zp_t5
        and #$07
        sta zp_t4
        asl
        adc zp_t4
        tay
        lda type_names,y
        sta dl_line,x
        lda type_names+1,y
        sta dl_line+1,x
        lda type_names+2,y
        sta dl_line+2,x
        inx
        inx
        inx
        lda zp_t5               ; (not BIT: V is the disk's byte-ready while the motor turns)
        and #$40
        beq +
        lda #'<'
        bne ++
+       lda #' '
++      sta dl_line,x
        inx
        lda #' '
-       cpx #31
        bcs +
        sta dl_line,x
        inx
        bne -
+       lda #$00
        sta dl_line+31
        lda #32
        sta dl_len
        rts

dir_free_line
        jsr blocks_free
        ldx #31
-       lda free_line,x
        sta dl_line,x
        dex
        bpl -
        lda zp_t5
        sta dl_line+2
        lda zp_t6
        sta dl_line+3
        lda #2
        sta dl_stage
        lda #32
        sta dl_len
        rts

free_line
        !byte $01, $01, $00, $00
        !text "BLOCKS FREE."
        !fill 13, ' '
        !byte $00, $00, $00

type_names
        !text "DELSEQPRGUSRREL???????????"

; zp_t5/zp_t6 = the blocks free on tracks 1-35 but the directory's.
blocks_free
        lda #$00
        sta zp_t5
        sta zp_t6
        ldx #4
-       cpx #DIR_TRACK * 4
        beq +
        lda $0700,x
        clc
        adc zp_t5
        sta zp_t5
        bcc +
        inc zp_t6
+       inx
        inx
        inx
        inx
        cpx #36 * 4
        bcc -
        rts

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
