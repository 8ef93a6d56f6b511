; The file system's directory: blocks searched for a name with a pattern, and the listing LOAD"$"
; gives, each line laid out as the 1541 lays it out.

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
