; The conformance runner's 1541 DOS: test data the emulator never uses, written from the drive's
; documented interface (entry addresses, buffers, zero page, job codes, messages) for the drive test
; programs, which load code into the drive and call its routines. README.md gives the layout and who
; owns which part. Assembled by CMake with acme --strict-segments into a 16 KB image for $C000-$FFFF.

!cpu 6502

; --- the hardware --------------------------------------------------------------------------------

via1_prb        = $1800         ; serial bus: 0 data in, 1 data out, 2 clock in, 3 clock out,
                                ; 4 ATN acknowledge, 5-6 device number jumpers, 7 ATN in
via1_pra        = $1801
via1_ddrb       = $1802
via1_ddra       = $1803
via1_t1cl       = $1804
via1_t1ch       = $1805
via1_acr        = $180b
via1_pcr        = $180c
via1_ifr        = $180d
via1_ier        = $180e

via2_prb        = $1c00         ; controller: 0-1 stepper, 2 motor, 3 LED, 4 write protect,
                                ; 5-6 bit rate, 7 SYNC
via2_pra        = $1c01         ; the disk byte
via2_ddrb       = $1c02
via2_ddra       = $1c03
via2_t1cl       = $1c04
via2_t1ch       = $1c05
via2_t1ll       = $1c06
via2_t1lh       = $1c07
via2_acr        = $1c0b
via2_pcr        = $1c0c
via2_ifr        = $1c0d
via2_ier        = $1c0e

; --- the DOS's memory ----------------------------------------------------------------------------

; The job queue and the controller's variables (controller.asm) take $00-$5F; drive programs keep
; their results in $14/$15, which nothing here touches.
jobs_q          = $00           ; job code per buffer
hdrs_q          = $06           ; track and sector per buffer
master_id       = $12           ; the disk ID the controller expects in the headers
controller_format = $fac7       ; the controller's format, run as an execute job
header_id       = $16           ; the ID of the header the controller read last
wpsw            = $1c           ; set by the controller when the write-protect sense changed

; Zero page of the DOS: scratch only, rebuilt by every command; what lasts is on page 2.
zp_ptr          = $70           ; 2
zp_ptr2         = $72           ; 2
zp_t0           = $74
zp_t1           = $75
zp_t2           = $76
lsnadr          = $77           ; $20 + device number
tlkadr          = $78           ; $40 + device number
rx_byte         = $79
tx_byte         = $7a
eoi_flag        = $7b           ; bit 7: the byte in hand ends its stream
job_trk         = $7c           ; the block the next job reads or writes
job_sec         = $7d
cur_ch          = $7e           ; the channel record being served
cur_sa          = $7f
zp_t3           = $80
zp_t4           = $81
zp_t5           = $82
zp_t6           = $83
zp_ptr3         = $84           ; 2
ut_first        = $86           ; "&": the first block's address is known
ut_sum          = $87           ; "&": the block's checksum so far
ut_count        = $88
ut_y            = $89
ut_start        = $8a           ; 2: "&": where the code starts
fn_type         = $8c           ; the name parsed: ",type" letter
fn_mode         = $8d           ; ",mode" letter
fn_replace      = $8e           ; "@" before it
fd_trk          = $8f           ; the directory block of the entry found
fd_sec          = $90
fd_off          = $91           ; and its offset in the block
fd_buf          = $92           ; the buffer the search reads into
fd_hops         = $93           ; directory blocks the search may still read
find_free_flag  = $94
num             = $95           ; 4: the numbers of a block command
num_count       = $99

stack_base      = $01           ; the stack stays above the controller's $0100-$0145

cmd_buf         = $0200         ; the command or the name last received, up to CMD_MAX bytes
CMD_MAX         = 42

; page 2 after the command buffer
cmd_len         = $022a         ; bytes received into cmd_buf
cmd_over        = $022b         ; set when more came than fit
atn_pending     = $022c         ; set by the ATN interrupt, cleared when the bus is served
listening       = $022d         ; addressed in the ATN sequence under way
talking         = $022e
lsn_sa          = $022f         ; the channel of the current listen session, $ff none
lsn_open        = $0230         ; that session carries an OPEN's name
tlk_sa          = $0231         ; the channel we talk on
pend_kind       = $0232         ; what the idle loop still has to do: 0, PEND_CMD, PEND_OPEN, PEND_CLOSE
pend_sa         = $0233
dev_num         = $0234
err_pos         = $0235         ; the error channel: next byte of err_buf to send
err_len         = $0236
mr_count        = $0237         ; bytes of an M-R still to send (0: the message is sent)
mr_lo           = $0238
mr_hi           = $0239
bus_fast        = $023a         ; "UI-": the shorter bits a VIC-20 takes
bufs_used       = $023b         ; bit n: buffer n taken
bam_ok          = $023c         ; the BAM in BAM_BUF is the disk's
sa_chan         = $023d         ; 15 bytes: the channel record of each secondary address, $ff none
; channel records, NCH of each
NCH             = 4
ch_mode         = $024c         ; CM_* below
ch_buf          = ch_mode + NCH ; its buffer
ch_pos          = ch_buf + NCH  ; next byte in the buffer
ch_last         = ch_pos + NCH  ; read: the last byte of the block; write: the last byte written
ch_end          = ch_last + NCH ; read: this is the file's last block
ch_trk          = ch_end + NCH  ; read: the next block; write: where this block goes
ch_sec          = ch_trk + NCH
ch_dirt         = ch_sec + NCH  ; write: the directory block of the file's entry
ch_dirs         = ch_dirt + NCH
ch_dirx         = ch_dirs + NCH ; and the entry's offset in it
ch_ftrk         = ch_dirx + NCH ; write: the first block
ch_fsec         = ch_ftrk + NCH
ch_blo          = ch_fsec + NCH ; write: blocks so far
ch_bhi          = ch_blo + NCH
ch_type         = ch_bhi + NCH  ; write: the file type
; the directory listing (one at a time)
dl_stage        = $0290         ; 0 header next, 1 files, 2 done
dl_trk          = $0291         ; the directory block in the listing's buffer
dl_sec          = $0292
dl_next         = $0293         ; the next entry (0-7) of that block
dl_len          = $0294         ; bytes in dl_line
dl_pos          = $0295
dl_pat_len      = $0296         ; the pattern
dl_type         = $0297         ; the type letter asked for with "=", 0 none
dl_pat          = $0298         ; 16 bytes
dl_line         = $02a8         ; 32 bytes: the line being sent
ignoring        = $02c8         ; the ATN sequence under way addresses another device
cmd_text_len    = $02c9         ; cmd_len without a closing CR
; $02ca-$02d4 free
err_buf         = $02d5         ; the error channel's message in ASCII, up to the CR
ERR_MAX         = 36

BAM_BUF         = 4             ; the BAM's buffer, $0700
DIR_TRACK       = 18

; channel modes
CM_FREE         = 0
CM_READ         = 1
CM_WRITE        = 2
CM_DIR          = 3
CM_DIRECT       = 4

PEND_CMD        = 1
PEND_OPEN       = 2
PEND_CLOSE      = 3

; --- the image -----------------------------------------------------------------------------------

        * = $c000
        !text "BRINVALE TEST DOS"

!source "bus.asm"
!source "commands.asm"

        * = $d005               ; the drive's initialisation, for drive programs: ID and BAM
        jmp initialize

        * = $d008
!source "files.asm"
!source "directory.asm"
!source "files-write.asm"
!source "bam.asm"

        * = $e5b2               ; the power-on message; the model's digits sit where programs
dos_name                        ; look for them, the third at $E5C6
        !text "BRINVALE TEST DOS 1541", 0

        * = $e648               ; ends a command with the message a drive program put in err_buf
        lda #$00
        sta err_pos
        sta mr_count
        jmp cmd_abort

!source "controller.asm"

; --- reset, interrupts and the idle loop ---------------------------------------------------------

        * = $eaa0
reset
        sei
        cld
        ldx #$ff
        txs
        lda #$ff                ; port A is not wired to anything
        sta via1_ddra
        lda #$7f
        sta via1_ier
        sta via1_ifr
        jsr bus_port
        ; a cleared RAM, as after the power-on test
        lda #$00
        tax
-       sta $0000,x
        sta $0100,x
        sta $0200,x
        sta $0300,x
        sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $0700,x
        inx
        bne -
        jsr controller_init
        jsr dos_init
        lda #73
        jsr set_error_ts0
        jmp idle

; Interrupts: ATN only raises a flag for the idle loop (the hardware has answered it already);
; VIA 2's timer runs the controller. A BRK comes here too and finds neither.
irq
        pha
        txa
        pha
        tya
        pha
        lda via1_ifr
        and #$02
        beq +
        lda via1_pra            ; acknowledges CA1
        lda #$01
        sta atn_pending
+       lda via2_ifr
        and via2_ier
        and #$40
        beq +
        jsr controller_irq
+       pla
        tay
        pla
        tax
        pla
        rti

; The idle loop: what an UNLISTEN left to do, then the bus. Everything else waits here.
idle
        ldx #$ff
        txs
        jsr bus_port
        cli
idle_loop
        lda pend_kind
        beq +
        jsr run_pending
        jmp idle
+       lda atn_pending
        bne +
        bit via1_prb
        bpl idle_loop
+       jmp atn_service

; The bus port as the DOS uses it, whatever a drive program left: lines released, the hardware
; answers ATN, an interrupt on ATN's edge.
bus_port
        lda #%00011010          ; ATN acknowledge, clock out, data out
        sta via1_ddrb
        lda #$00
        sta via1_prb
        lda #$01                ; CA1 on the rising edge: ATN asserted
        sta via1_pcr
        lda #$82
        sta via1_ier
        rts

; "UI": a warm start through the NMI vector.
warm_start
        sei
        cld
        ldx #$ff
        txs
        jsr bus_port
        jsr dos_init
        lda #73
        jsr set_error_ts0
        jmp idle

        * = $fffa
        !word warm_start
        !word reset
        !word irq
