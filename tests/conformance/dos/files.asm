; The file system, its channels: buffers and channel records, the bus's view of the channels, and a
; file read through a channel (LOAD, a sequential file). directory.asm, files-write.asm and bam.asm
; follow it in the image.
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
