; Upper half ($E000-$FFFF) of the project's 1541 test ROM. It serves the standard serial-bus
; protocol (listener and talker with EOI) through VIA 1, answers LOAD"$" with the directory as the
; 1541 DOS formats it and LOAD"name" with the file's blocks, reads sectors from the GCR surface
; through VIA 2 (SYNC on PB7, byte-ready through SO, bytes on port A), and writes one sector when
; the test sets a request in drive RAM.
!cpu 6502

; Tables in the lower half.
gcr_encode      = $c000
gcr_decode      = $c010
blocks_free     = $c030
type_names      = $c049

; VIA 1: serial port. Port B: PB0 DATA in, PB1 DATA out, PB2 CLK in, PB3 CLK out, PB4 ATNA,
; PB5/PB6 device jumpers, PB7 ATN in (inputs read 1 while the line is asserted).
via1_pb         = $1800
via1_ddrb       = $1802
via1_pcr        = $180c
via1_ier        = $180e
; VIA 2: disk controller.
via2_pb         = $1c00
via2_pa         = $1c01
via2_ddrb       = $1c02
via2_ddra       = $1c03
via2_t1cl       = $1c04
via2_t1ch       = $1c05
via2_acr        = $1c0b
via2_pcr        = $1c0c
via2_ier        = $1c0e

; The serial side (serialbus.a): VIA 1's port B; with ATNA (PB4) low the hardware pulls DATA while
; ATN is asserted. Delay loops are timed for 1 MHz.
serial_pb       = via1_pb
ATNA_AUTO       = $00
ATNA_HAND       = $10
DELAY           = 1
DIR_TRACK       = 18
DIR_SECTOR      = 1
WITH_DIRECTORY  = 1
!source "serialbus-defs.a"

; Zero page.
cur_track       = $1b
timeout_lo      = $1e
timeout_hi      = $1f
ptr             = $20           ; 2 bytes
dst             = $22           ; 2 bytes
groups          = $24
g0              = $25           ; five bytes of a GCR group
nib             = $2a           ; eight nibbles
code            = $32
count_lo        = $33
count_hi        = $34
entry           = $37
byte_index      = $3a
tmp             = $3d
digits          = $40

; RAM buffers.
write_request   = $0280         ; $57 asks for a sector write
write_track     = $0281
write_sector    = $0282
write_done      = $0283         ; $01 after the write
gcr_buf         = $0400         ; 325 GCR bytes of a data block
header_gcr      = $0580         ; the first five GCR bytes of a header
header_plain    = $05a0         ; $08, checksum, sector, track of the header looked for
header_expect   = $05b0         ; its GCR form
plain_buf       = $0600         ; 260 plain bytes of a data block

* = $e000

reset
        sei
        cld
        ldx #$ff
        txs
        lda #$1a                ; PB1, PB3, PB4 outputs
        sta via1_ddrb
        lda #LINES_FREE
        sta via1_pb
        lda #$01                ; CA1 on ATN asserted
        sta via1_pcr
        lda #$7f
        sta via1_ier
        sta via2_ier
        lda #$6f                ; PB0-3, PB5-6 outputs
        sta via2_ddrb
        lda #$60                ; density 3, motor and LED off, phase 0
        sta via2_pb
        lda #$00
        sta via2_ddra
        lda #$ee                ; read mode, CA2 high, CB2 high
        sta via2_pcr
        lda #$41                ; T1 free-running
        sta via2_acr
        lda #$00
        sta via2_t1cl
        lda #$3a                ; 14848 cycles between controller interrupts
        sta via2_t1ch
        lda #$c0                ; T1 interrupt on
        sta via2_ier
        lda #18
        sta cur_track
        lda #0
        sta name_len
        sta pend_valid
        sta write_request
        ; Device number from the jumpers: 8 + PB5 + 2 * PB6.
        lda via1_pb
        and #$60
        lsr
        lsr
        lsr
        lsr
        lsr
        clc
        adc #8
        sta tmp
        ora #$20
        sta listen_addr
        lda tmp
        ora #$40
        sta talk_addr

idle
        lda via2_pb             ; motor and LED off
        and #$f3
        sta via2_pb
        cli
idle_loop
        lda write_request
        cmp #$57
        beq start_write
        lda via1_pb
        bpl idle_loop
        jmp atn

start_write
        sei
        jsr write_sector_now
        lda #$00
        sta write_request
        lda #$01
        sta write_done
        jmp idle

irq
        pha
        lda via2_t1cl           ; acknowledge the timer
        pla
nmi
        rti

!source "serialbus.a"

; The directory as a BASIC program at $0401, the way the 1541 DOS lists it.
send_directory
        lda #18
        sta want_track
        lda #0
        sta want_sector
        jsr read_sector
        bcc +
        rts
+       lda #$01
        jsr output
        lda #$04
        jsr output
        jsr output_link
        lda #0
        jsr output
        jsr output
        lda #$12                ; reverse on
        jsr output
        lda #'"'
        jsr output
        ldy #$90
-       lda sector_buf,y        ; disk name, $a0 as spaces
        jsr output_text
        iny
        cpy #$a0
        bne -
        lda #'"'
        jsr output
        lda #' '
        jsr output
        lda sector_buf+$a2
        jsr output_text
        lda sector_buf+$a3
        jsr output_text
        lda #' '
        jsr output
        lda sector_buf+$a5
        jsr output_text
        lda sector_buf+$a6
        jsr output_text
        lda #0
        jsr output
        ; Free blocks: every track's count but the directory track's.
        lda #0
        sta count_lo
        sta count_hi
        ldy #4
-       cpy #4+17*4
        beq +
        lda sector_buf,y
        clc
        adc count_lo
        sta count_lo
        bcc +
        inc count_hi
+       iny
        iny
        iny
        iny
        cpy #4+35*4
        bne -
        lda count_lo
        pha
        lda count_hi
        pha
        lda sector_buf
        sta dir_track
        lda sector_buf+1
        sta dir_sector
        lda #20
        sta visits
dir_block
        lda dir_track
        beq dir_end
        dec visits
        beq dir_end
        sta want_track
        lda dir_sector
        sta want_sector
        jsr read_sector
        bcs dir_end
        lda sector_buf
        sta dir_track
        lda sector_buf+1
        sta dir_sector
        lda #0
        sta entry
dir_entry
        ldx entry
        lda sector_buf+2,x
        beq +
        jsr send_entry_line
+       lda entry
        clc
        adc #32
        sta entry
        bne dir_entry
        jmp dir_block
dir_end
        jsr output_link
        pla
        sta count_hi
        pla
        jsr output
        lda count_hi
        jsr output
        ldy #0
-       lda blocks_free,y
        jsr output
        iny
        cpy #25
        bne -
        lda #0
        jsr output
        jsr output
        jsr output
        clc
        rts

output_link
        lda #$01
        jsr output
        jmp output

; A character of a header or name field: $a0 padding shows as a space.
output_text
        cmp #$a0
        bne +
        lda #' '
+       jmp output

; One file line: link, block count, then 27 text bytes and the line end.
send_entry_line
        jsr output_link
        ldx entry
        lda sector_buf+30,x
        jsr output
        lda sector_buf+31,x
        jsr output
        ; Leading spaces by the number of digits: three for 0-9, two for 10-99, one above.
        lda #3
        sta digits
        lda sector_buf+31,x
        bne ++
        lda sector_buf+30,x
        cmp #10
        bcc +++
        dec digits
        cmp #100
        bcc +++
++      lda #1
        sta digits
+++     ldy digits
-       lda #' '
        jsr output
        dey
        bne -
        lda #'"'
        jsr output
        ldy #0
-       lda sector_buf+5,x      ; the name up to its first $a0
        cmp #$a0
        beq +
        jsr output
        inx
        iny
        cpy #16
        bne -
+       sty tmp
        lda #'"'
        jsr output
        ; Pad to the type column: 17 characters after the opening quote, less the name.
        lda #17
        sec
        sbc tmp
        tay
        dey
-       beq +
        lda #' '
        jsr output
        dey
        jmp -
+       ldx entry
        lda sector_buf+2,x
        bmi +
        lda #'*'
        !byte $2c               ; skip the next load
+       lda #' '
        jsr output
        lda sector_buf+2,x
        and #$07
        sta tmp
        asl
        clc
        adc tmp
        tay
        lda type_names,y
        jsr output
        lda type_names+1,y
        jsr output
        lda type_names+2,y
        jsr output
        ldx entry
        lda sector_buf+2,x
        and #$40
        beq +
        lda #'<'
        !byte $2c
+       lda #' '
        jsr output
        lda #' '
        jsr output
        ; Two-digit counts end one character further left: pad the line to its 27 text bytes.
        lda digits
        cmp #3
        beq +
-       lda #' '
        jsr output
        inc digits
        lda digits
        cmp #3
        bne -
+       lda #0
        jmp output

; Finds the name in the directory; C clear with file_track/file_sector set when found.
; ---------------------------------------------------------------------------------------------
; The disk surface.

motor_on
        lda via2_pb
        ora #$0c                ; motor and LED
        sta via2_pb
        rts

; Steps the head to want_track, two half-tracks per track, and sets the density zone.
seek
-       lda cur_track
        cmp want_track
        beq seek_zone
        bcc +
        dec cur_track
        lda #$ff
        jsr step
        lda #$ff
        jsr step
        jmp -
+       inc cur_track
        lda #$01
        jsr step
        lda #$01
        jsr step
        jmp -
seek_zone
        ldx #$60                ; tracks 1-17: zone 3
        cmp #18
        bcc +
        ldx #$40
        cmp #25
        bcc +
        ldx #$20
        cmp #31
        bcc +
        ldx #$00
+       stx tmp
        lda via2_pb
        and #$9f
        ora tmp
        sta via2_pb
        rts

; Moves the stepper one phase: A = +1 (in) or -1 (out).
step
        clc
        adc via2_pb
        and #$03
        sta tmp
        lda via2_pb
        and #$fc
        ora tmp
        sta via2_pb
        ldy #0
-       dey
        bne -
        rts

; Waits for a sync mark; C set when none comes. V is clear on return: the mark's first $FF bytes
; still complete bytes before its tenth 1 bit, so byte-ready may have set V after the last CLV and
; before the read of port B saw the mark; the first byte after it comes eight cells after its end.
wait_sync
        lda #0
        sta timeout_lo
        lda #$40
        sta timeout_hi
-       clv
        lda via2_pb             ; (BIT would copy the density bit PB6 into V)
        bpl +
        dec timeout_lo
        bne -
        dec timeout_hi
        bne -
        sec
        rts
+       clv
        clc
        rts

; The GCR form of the header looked for; only its marker, sector and track are compared, since
; the checksum depends on the disk ID.
expect_header
        lda #$08
        sta header_plain
        lda #0
        sta header_plain+1
        lda want_sector
        sta header_plain+2
        lda want_track
        sta header_plain+3
        lda #<header_plain
        sta ptr
        lda #>header_plain
        sta ptr+1
        lda #<header_expect
        sta dst
        lda #>header_expect
        sta dst+1
        lda #1
        jmp encode_groups

; Reads the first five bytes of the block after a sync; C clear when it is the header looked for.
match_header
        ldy #0
-       bvc -
        clv
        lda via2_pa
        sta header_gcr,y
        iny
        cpy #5
        bne -
        lda header_gcr
        cmp header_expect
        bne +
        lda header_gcr+2
        eor header_expect+2
        and #$0f
        bne +
        lda header_gcr+3
        cmp header_expect+3
        bne +
        lda header_gcr+4
        cmp header_expect+4
        bne +
        clc
        rts
+       sec
        rts

; Reads want_track/want_sector into sector_buf; C set when it cannot be found.
read_sector
        jsr motor_on
        jsr seek
        jsr expect_header
        lda #0
        sta count_lo
        lda #4
        sta count_hi            ; a few revolutions of blocks
find_header
        dec count_lo
        bne +
        dec count_hi
        bne +
        sec
        rts
+       jsr wait_sync
        bcc +
        rts
+       jsr match_header
        bcs find_header
        jsr wait_sync
        bcc +
        rts
+       ldy #0
-       bvc -
        clv
        lda via2_pa
        sta gcr_buf,y
        iny
        bne -
-       bvc -
        clv
        lda via2_pa
        sta gcr_buf+256,y
        iny
        cpy #69
        bne -
        lda #<gcr_buf
        sta ptr
        lda #>gcr_buf
        sta ptr+1
        lda #<plain_buf
        sta dst
        lda #>plain_buf
        sta dst+1
        lda #65
        jsr decode_groups
        bcs header_retry
        lda plain_buf
        cmp #$07
        bne header_retry
        ldy #0
-       lda plain_buf+1,y
        sta sector_buf,y
        iny
        bne -
        clc
        rts
header_retry
        jmp find_header

; Decodes A groups of five GCR bytes at (ptr) into four bytes each at (dst); C set on a bad code.
decode_groups
        sta groups
decode_next
        ldy #4
-       lda (ptr),y
        sta g0,y
        dey
        bpl -
        ldx #0
decode_code
        lda #0
        ldy #5
-       asl g0+4
        rol g0+3
        rol g0+2
        rol g0+1
        rol g0
        rol
        dey
        bne -
        tay
        lda gcr_decode,y
        bmi decode_bad
        sta nib,x
        inx
        cpx #8
        bne decode_code
        ldy #0
        ldx #0
-       lda nib,x
        asl
        asl
        asl
        asl
        ora nib+1,x
        sta (dst),y
        inx
        inx
        iny
        cpy #4
        bne -
        lda ptr
        clc
        adc #5
        sta ptr
        bcc +
        inc ptr+1
+       lda dst
        clc
        adc #4
        sta dst
        bcc +
        inc dst+1
+       dec groups
        bne decode_next
        clc
        rts
decode_bad
        sec
        rts

; Encodes A groups of four bytes at (ptr) into five GCR bytes each at (dst).
encode_groups
        sta groups
encode_next
        ldy #0
        ldx #0
-       lda (ptr),y
        lsr
        lsr
        lsr
        lsr
        sta nib,x
        lda (ptr),y
        and #$0f
        sta nib+1,x
        inx
        inx
        iny
        cpy #4
        bne -
        ldx #0
encode_code
        ldy nib,x
        lda gcr_encode,y
        asl
        asl
        asl
        ldy #5
-       asl
        rol g0+4
        rol g0+3
        rol g0+2
        rol g0+1
        rol g0
        dey
        bne -
        inx
        cpx #8
        bne encode_code
        ldy #4
-       lda g0,y
        sta (dst),y
        dey
        bpl -
        lda ptr
        clc
        adc #4
        sta ptr
        bcc +
        inc ptr+1
+       lda dst
        clc
        adc #5
        sta dst
        bcc +
        inc dst+1
+       dec groups
        bne encode_next
        rts

; Writes sector_buf to write_track/write_sector the way the DOS does: find the header, let the
; header gap pass, then a sync (one $ff store and five byte periods) and the GCR data block.
write_sector_now
        lda #$07
        sta plain_buf
        ldy #0
        lda #0
        sta tmp
-       lda sector_buf,y
        sta plain_buf+1,y
        eor tmp
        sta tmp
        iny
        bne -
        lda tmp
        sta plain_buf+257
        lda #0
        sta plain_buf+258
        sta plain_buf+259
        lda #<plain_buf
        sta ptr
        lda #>plain_buf
        sta ptr+1
        lda #<gcr_buf
        sta dst
        lda #>gcr_buf
        sta dst+1
        lda #65
        jsr encode_groups
        lda write_track
        sta want_track
        lda write_sector
        sta want_sector
        jsr motor_on
        jsr seek
        jsr expect_header
write_find
        jsr wait_sync
        bcc +
        rts
+       jsr match_header
        bcs write_find
        ldx #13                 ; the rest of the header and the header gap
skip_gap
-       bvc -
        clv
        dex
        bne skip_gap
        ; Switch to writing.
        lda #$ff
        sta via2_ddra
        lda #$ce
        sta via2_pcr
        lda #$ff
        sta via2_pa
        ldx #5
-       bvc -
        clv
        dex
        bne -
        ldy #0
write_page1
        lda gcr_buf,y
-       bvc -
        clv
        sta via2_pa
        iny
        bne write_page1
write_page2
        lda gcr_buf+256,y
-       bvc -
        clv
        sta via2_pa
        iny
        cpy #69
        bne write_page2
        lda #$55                ; a gap byte, then back to reading
-       bvc -
        clv
        sta via2_pa
-       bvc -
        clv
        lda #$ee
        sta via2_pcr
        lda #$00
        sta via2_ddra
        rts

        !fill $fffa - *, $ff
        !word nmi
        !word reset
        !word irq
