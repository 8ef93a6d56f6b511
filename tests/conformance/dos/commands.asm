; The command channel and the error channel: what an UNLISTEN leaves for the idle loop (a command,
; an OPEN's name, a CLOSE), the commands themselves, the messages with their numbers, and the jobs
; the commands give the controller.

; --- start-up ------------------------------------------------------------------------------------

; The DOS's state after a reset or "UI": no channel open, no BAM, the device number from the jumpers.
dos_init
        lda #$00
        sta pend_kind
        sta atn_pending
        sta cmd_len
        sta bus_fast
        sta bam_ok
        sta mr_count
        sta dl_stage
        lda #$ff
        sta lsn_sa
        ldx #14
-       sta sa_chan,x
        dex
        bpl -
        lda #CM_FREE
        ldx #NCH-1
-       sta ch_mode,x
        dex
        bpl -
        lda #1 << BAM_BUF
        sta bufs_used
        lda via1_prb            ; the jumpers: device 8 + PB5 + 2 * PB6
        lsr
        lsr
        lsr
        lsr
        lsr
        and #$03
        clc
        adc #8
set_device
        sta dev_num
        ora #$20
        sta lsnadr
        eor #$60
        sta tlkadr
        rts

; --- what an UNLISTEN left -----------------------------------------------------------------------

run_pending
        lda pend_kind
        ldx #$00
        stx pend_kind
        cmp #PEND_CLOSE
        bne +
        jsr free_temps
        lda pend_sa
        jmp close_sa
+       cmp #PEND_OPEN
        bne +
        lda pend_sa
        cmp #15
        bne open_pending
+       lda cmd_len
        bne do_command
        rts
open_pending
        jsr free_temps
        jmp open_file

; --- the commands --------------------------------------------------------------------------------

; Runs the command in cmd_buf. Every command ends in "00, OK,00,00" unless it reports an error,
; which ends it through cmd_abort.
do_command
        jsr free_temps
        lda cmd_len
        sta cmd_text_len
        tax
        lda cmd_buf-1,x         ; a text command ends at its CR
        cmp #$0d
        bne +
        dec cmd_text_len
+       lda cmd_over
        beq +
        lda #32                 ; longer than the buffer
        jmp cmd_error
+       lda cmd_buf
        and #$7f
        ldx #cmd_letters_end - cmd_letters - 1
-       cmp cmd_letters,x
        beq +
        dex
        bpl -
        lda #31                 ; no such command
        jmp cmd_error
+       txa
        asl
        tax
        lda cmd_jumps+1,x
        pha
        lda cmd_jumps,x
        pha
        rts

cmd_letters
        !text "IMUBN&VS"
cmd_letters_end
cmd_jumps
        !word cmd_initialize-1, cmd_memory-1, cmd_user-1, cmd_block-1, cmd_new-1, cmd_utility-1
        !word cmd_validate-1, cmd_scratch-1

; The command ends well.
cmd_ok
        lda #0
        jsr set_error_ts0
        jmp idle

; The command ends with the error in A (track and sector 0).
cmd_error
        jsr set_error_ts0
cmd_abort
        jsr free_temps
        jmp idle

; "I": the disk's BAM and ID.
cmd_initialize
        jsr initialize
        jmp cmd_ok

; "V": every block the files use is already allocated as they were written.
cmd_validate
        jsr need_bam
        jmp cmd_ok

; "M-W" address count bytes, "M-R" address [count], "M-E" address.
cmd_memory
        lda cmd_buf+1
        cmp #'-'
        bne mem_bad
        lda cmd_buf+3
        sta zp_ptr
        lda cmd_buf+4
        sta zp_ptr+1
        lda cmd_buf+2
        and #$7f
        cmp #'W'
        beq mem_write
        cmp #'R'
        beq mem_read
        cmp #'E'
        beq mem_exec
mem_bad
        lda #31
        jmp cmd_error

; The bytes come from the buffer as it stands, as many as the count says.
mem_write
        ldx cmd_buf+5
        beq +
        ldy #$00
-       lda cmd_buf+6,y
        sta (zp_ptr),y
        iny
        dex
        bne -
+       jmp cmd_ok

; The bytes go out on the error channel, the last with EOI; then the message is "00, OK,00,00".
mem_read
        lda #$01
        ldx cmd_len
        cpx #6
        bcc +
        lda cmd_buf+5
+       pha
        lda #0
        jsr set_error_ts0
        pla
        sta mr_count
        lda zp_ptr
        sta mr_lo
        lda zp_ptr+1
        sta mr_hi
        jmp idle

; The code runs as a subroutine with interrupts on; it may end in the error exit instead.
mem_exec
        jsr jump_ptr
        cld
        jmp cmd_ok

jump_ptr
        jmp (zp_ptr)

; "U1"-"U9", "U:", or the letters "UA"-"UJ"; "U0" and "U0>" device.
cmd_user
        lda cmd_buf+1
        and #$7f
        sec
        sbc #1
        and #$0f
        cmp #$0f
        beq user_0
        cmp #$00
        bne +
        jmp block_u1
+       cmp #$01
        bne +
        jmp block_u2
+       cmp #$08
        beq user_i
        cmp #$09
        beq user_j
        ; U3-U8: the user's own routines at $0500, three bytes apart
        sec
        sbc #2
        sta zp_t0
        asl
        adc zp_t0
        sta zp_ptr
        lda #$05
        sta zp_ptr+1
        jmp mem_exec

user_0
        lda cmd_text_len
        cmp #2
        beq +
        lda cmd_buf+2
        cmp #'>'
        bne user_bad
        lda cmd_text_len
        cmp #4
        bne user_bad
        lda cmd_buf+3           ; the new device number: 4-30
        cmp #4
        bcc user_bad
        cmp #31
        bcs user_bad
        jsr set_device
+       jmp cmd_ok
user_bad
        lda #30
        jmp cmd_error

; "UI+" and "UI-": the C64's or the VIC-20's bus; "UI": a warm start.
user_i
        lda cmd_text_len
        cmp #3
        bcc user_warm
        ldx #$00
        lda cmd_buf+2
        cmp #'+'
        beq +
        cmp #'-'
        bne user_warm
        inx
+       stx bus_fast
        jmp cmd_ok
user_warm
        jmp ($fffa)

user_j
        jmp reset

; --- block commands ------------------------------------------------------------------------------

; "B-R", "B-W", "B-P", "B-A", "B-F", "B-E" with their numbers: channel, drive, track, sector (or
; channel and position for "B-P"; drive, track, sector for "B-A" and "B-F").
cmd_block
        lda cmd_buf+1
        cmp #'-'
        bne blk_bad
        ldx #3
        jsr parse_numbers
        lda cmd_buf+2
        and #$7f
        cmp #'R'
        beq blk_read
        cmp #'W'
        beq blk_write
        cmp #'P'
        beq blk_pointer
        cmp #'A'
        beq blk_alloc
        cmp #'E'
        beq blk_exec
        cmp #'F'
        bne blk_bad
        jmp blk_free
blk_bad
        lda #31
        jmp cmd_error

; "U1": "B-R" with the whole block from its first byte; "U2": "B-W" of the buffer as it stands.
block_u1
        ldx #2
        jsr parse_numbers
        jsr blk_read_it
        lda #0
        sta ch_pos,x
        jmp cmd_ok
block_u2
        ldx #2
        jsr parse_numbers
        jsr blk_write_it
        jmp cmd_ok

blk_read
        jsr blk_read_it
        lda #1
        sta ch_pos,x
        jmp cmd_ok

blk_write
        jsr blk_channel
        lda ch_buf,x            ; the pointer tells the block's length
        jsr point_buf
        lda ch_pos,x
        sec
        sbc #1
        ldy #0
        sta (zp_ptr),y
        jsr blk_write_it
        lda #1
        sta ch_pos,x
        jmp cmd_ok

blk_pointer
        jsr blk_channel
        lda num+1
        sta ch_pos,x
        jmp cmd_ok

blk_exec
        jsr blk_read_it
        lda ch_buf,x
        jsr point_buf
        jmp mem_exec

blk_alloc
        jsr blk_block_ts
        jsr bam_is_free
        bcc +
        lda #65                 ; in use
        ldx zp_t5
        ldy zp_t6
        jsr set_error
        jmp cmd_abort
+       jsr bam_take
        jsr write_bam
        jmp cmd_ok

blk_free
        jsr blk_block_ts
        jsr bam_give
        jsr write_bam
        jmp cmd_ok

; The block of num+1/num+2 (track, sector) checked, into zp_t5/zp_t6; the BAM read.
blk_block_ts
        jsr need_bam
        lda num+1
        sta job_trk
        lda num+2
        sta job_sec
        jsr check_ts
        lda job_trk
        sta zp_t5
        lda job_sec
        sta zp_t6
        rts

; Channel num's buffer and block num+2/num+3 read into it; X = the channel record.
blk_read_it
        jsr blk_channel_ts
        lda ch_buf,x
        tax
        jsr get_block
        ldx cur_ch
        rts

blk_write_it
        jsr blk_channel_ts
        lda ch_buf,x
        tax
        jsr put_block
        ldx cur_ch
        rts

blk_channel_ts
        lda num+2
        sta job_trk
        lda num+3
        sta job_sec
        jsr check_ts
; X = the record of the buffer channel num; "70, NO CHANNEL" if it is none.
blk_channel
        ldx num
        cpx #15
        bcs +
        lda sa_chan,x
        bmi +
        tax
        lda ch_mode,x
        cmp #CM_DIRECT
        bne +
        stx cur_ch
        rts
+       lda #70
        jmp cmd_error

; "66, ILLEGAL TRACK OR SECTOR" unless job_trk/job_sec is on the disk.
check_ts
        lda job_trk
        beq +
        cmp #36
        bcs +
        sta zp_t5
        jsr bam_track
        cpy job_sec
        beq +
        bcc +
        rts
+       lda #66
        ldx job_trk
        ldy job_sec
        jsr set_error
        jmp cmd_abort

; Up to four decimal numbers from cmd_buf at X on, after a colon if there is one, apart by
; anything not a digit; into num, their count into num_count.
parse_numbers
        lda #0
        sta num
        sta num+1
        sta num+2
        sta num+3
        sta num_count
        txa
        tay
-       cpy cmd_text_len
        bcs ++
        lda cmd_buf,y
        iny
        cmp #':'
        bne -
        tya
        tax
++      ldy num_count
pn_skip
        cpx cmd_text_len
        bcs pn_end
        lda cmd_buf,x
        jsr is_digit
        bcc pn_digits
        inx
        bne pn_skip
pn_digits
        cpx cmd_text_len
        bcs pn_next
        lda cmd_buf,x
        jsr is_digit
        bcs pn_next
        sbc #'0'-1              ; C clear
        sta zp_t0
        lda num,y
        asl
        asl
        adc num,y
        asl
        adc zp_t0
        sta num,y
        inx
        bne pn_digits
pn_next
        iny
        sty num_count
        cpy #4
        bcc pn_skip
pn_end
        rts

; C clear when A is a digit.
is_digit
        cmp #'0'
        bcc +
        cmp #'9'+1
        bcs +
        clc
        rts
+       sec
        rts

; --- the jobs ------------------------------------------------------------------------------------

; Gives the controller job A for buffer X on job_trk/job_sec and waits for its end, interrupts on.
; A = the result; C clear when it is 1 (done).
job_run
        pha
        txa
        asl
        tay
        lda job_trk
        sta hdrs_q,y
        lda job_sec
        sta hdrs_q+1,y
        pla
        php
        cli
        sta jobs_q,x
-       lda jobs_q,x
        bmi -
        plp
        cmp #$02
        rts

; Reads job_trk/job_sec into buffer X; an error ends the command.
get_block
        lda #$80
        jsr job_run
        bcs disk_error
        rts

; Writes buffer X to job_trk/job_sec; an error ends the command.
put_block
        lda #$90
        jsr job_run
        bcs disk_error
        rts

; The job's result A as the error message with its block; the command ends.
disk_error
        ldx #74
        cmp #$0f
        beq +
        ldx #20
        cmp #$0c
        bcs +
        adc #18
        tax
+       txa
        ldx job_trk
        ldy job_sec
        jsr set_error
        jmp cmd_abort

; "I": the master ID from a header of the directory track, then the BAM into its buffer.
initialize
        lda #$00
        sta bam_ok
        lda #DIR_TRACK
        sta job_trk
        lda #$00
        sta job_sec
        ldx #BAM_BUF
        lda #$b0                ; seek: the head reads a header of the track
        jsr job_run
        bcs disk_error
        lda header_id
        sta master_id
        lda header_id+1
        sta master_id+1
        ldx #BAM_BUF
        jsr get_block
        lda #$01
        sta bam_ok
        rts

; The BAM, read again when it is not known or the controller saw the disk change.
need_bam
        lda wpsw                ; a disk went in or out since
        beq +
        lda #$00
        sta wpsw
        sta bam_ok
+       lda bam_ok
        bne +
        jmp initialize
+       rts

; --- the error channel ---------------------------------------------------------------------------

set_error_ts0
        ldx #$00
        ldy #$00
; The message for error A on track X, sector Y, in err_buf as "NN,TEXT,TT,SS" and a CR.
set_error
        stx zp_t1
        sty zp_t2
        sta zp_t0
        lda #$00
        sta err_pos
        sta mr_count
        tax
        lda zp_t0
        jsr put_decimal
        lda #','
        jsr put_err
        ldy #msg_numbers_end - msg_numbers - 1
-       lda msg_numbers,y
        cmp zp_t0
        beq +
        dey
        bpl -
        ldy #0                  ; not in the table: no text
+       lda msg_texts_lo,y
        sta zp_ptr3
        lda msg_texts_hi,y
        sta zp_ptr3+1
        ldy #$00
-       lda (zp_ptr3),y
        beq +
        jsr put_err
        iny
        bne -
+       lda #','
        jsr put_err
        lda zp_t1
        jsr put_decimal
        lda #','
        jsr put_err
        lda zp_t2
        jsr put_decimal
        lda #$0d
        jsr put_err
        stx err_len
        rts

put_err
        sta err_buf,x
        inx
        rts

; Two decimal digits of A (0-99).
put_decimal
        ldy #'0'
-       cmp #10
        bcc +
        sbc #10
        iny
        bne -
+       pha
        tya
        jsr put_err
        pla
        ora #'0'
        jmp put_err

msg_numbers
        !byte 0, 1, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 39
        !byte 50, 51, 52, 60, 61, 62, 63, 64, 65, 66, 67, 70, 71, 72, 73, 74
msg_numbers_end
msg_texts_lo
        !byte <t_ok, <t_scratched, <t_read, <t_read, <t_read, <t_read, <t_read, <t_write
        !byte <t_protect, <t_read, <t_write, <t_id, <t_syntax, <t_syntax, <t_syntax, <t_syntax
        !byte <t_syntax, <t_not_found, <t_no_record, <t_overflow, <t_too_large, <t_write_open
        !byte <t_not_open, <t_not_found, <t_exists, <t_mismatch, <t_no_block, <t_illegal
        !byte <t_illegal, <t_no_channel, <t_dir, <t_full, <dos_name, <t_not_ready
msg_texts_hi
        !byte >t_ok, >t_scratched, >t_read, >t_read, >t_read, >t_read, >t_read, >t_write
        !byte >t_protect, >t_read, >t_write, >t_id, >t_syntax, >t_syntax, >t_syntax, >t_syntax
        !byte >t_syntax, >t_not_found, >t_no_record, >t_overflow, >t_too_large, >t_write_open
        !byte >t_not_open, >t_not_found, >t_exists, >t_mismatch, >t_no_block, >t_illegal
        !byte >t_illegal, >t_no_channel, >t_dir, >t_full, >dos_name, >t_not_ready

t_ok            !text " OK", 0
t_scratched     !text " FILES SCRATCHED", 0
t_read          !text "READ ERROR", 0
t_write         !text "WRITE ERROR", 0
t_protect       !text "WRITE PROTECT ON", 0
t_id            !text "DISK ID MISMATCH", 0
t_syntax        !text "SYNTAX ERROR", 0
t_not_found     !text "FILE NOT FOUND", 0
t_no_record     !text "RECORD NOT PRESENT", 0
t_overflow      !text "OVERFLOW IN RECORD", 0
t_too_large     !text "FILE TOO LARGE", 0
t_write_open    !text "WRITE FILE OPEN", 0
t_not_open      !text "FILE NOT OPEN", 0
t_exists        !text "FILE EXISTS", 0
t_mismatch      !text "FILE TYPE MISMATCH", 0
t_no_block      !text "NO BLOCK", 0
t_illegal       !text "ILLEGAL TRACK OR SECTOR", 0
t_no_channel    !text "NO CHANNEL", 0
t_dir           !text "DIR ERROR", 0
t_full          !text "DISK FULL", 0
t_not_ready     !text "DRIVE NOT READY", 0

; The error channel as a stream: the M-R bytes while there are any, else the message up to its CR,
; after which it is "00, OK,00,00" again.
err_get
        lda mr_count
        beq +
        ldx #$00
        cmp #$01
        bne ++
        ldx #$80
++      stx eoi_flag
        lda mr_lo
        sta zp_ptr
        lda mr_hi
        sta zp_ptr+1
        ldy #$00
        lda (zp_ptr),y
        clc
        rts
+       ldx err_pos
        ldy #$00
        inx
        cpx err_len
        bne +
        ldy #$80
+       sty eoi_flag
        lda err_buf-1,x
        clc
        rts

err_step
        lda mr_count
        beq +
        inc mr_lo
        bne ++
        inc mr_hi
++      dec mr_count
        bne ++
        lda #0
        jmp set_error_ts0
++      rts
+       inc err_pos
        lda err_pos
        cmp err_len
        bcc +
        lda #0
        jmp set_error_ts0
+       rts
