; A 16 KB 1571 test ROM ($C000-$FFFF). It leaves the serial bus alone, keeps the motor on at
; density 3 and carries out one request at a time that the test leaves in drive RAM: read a block
; through the WD1770 into RAM ('F'), or catch the ten GCR bytes of the next sector header that
; passes under the head ('G': SYNC on VIA 2 PB7, each byte signalled through SO). Before each
; request it sets the side (VIA 1 PA2) and the 2 MHz mode (VIA 1 PA5) from the request.
!cpu 6502

via1_pa         = $1801
via1_pb         = $1800
via1_ddrb       = $1802
via1_ddra       = $1803
via1_ier        = $180e
via2_pb         = $1c00
via2_pa         = $1c01
via2_ddrb       = $1c02
via2_ddra       = $1c03
via2_pcr        = $1c0c
via2_ier        = $1c0e
cia_icr         = $400d
fdc_command     = $2000         ; status when read
fdc_sector      = $2002
fdc_data        = $2003

request         = $0300         ; 'F' controller read, 'G' GCR header; cleared when taken
req_track       = $0301
req_sector      = $0302
req_port        = $0303         ; VIA 1 port A: $04 side 1, $20 2 MHz
result          = $0304         ; the controller's status at the end of an 'F'
done            = $0305         ; counts finished requests
block           = $0400         ; 256 bytes read by the controller
header          = $0600         ; ten GCR bytes of a header
ptr             = $10
status          = $12
command         = $13

* = $c000

reset
        sei
        cld
        ldx #$ff
        txs
        lda #$7f
        sta via1_ier
        sta via2_ier
        sta cia_icr
        lda #$10                ; PB4 set: no automatic ATN acknowledge
        sta via1_pb
        lda #$1a
        sta via1_ddrb
        lda #$00
        sta via1_pa
        lda #$26                ; PA1 fast serial, PA2 side, PA5 2 MHz
        sta via1_ddra
        lda #$6c                ; density 3, LED and motor on, phase 0
        sta via2_pb
        lda #$6f
        sta via2_ddrb
        lda #$00
        sta via2_ddra
        lda #$ee                ; read mode
        sta via2_pcr
        lda #$00
        sta request
        sta done
idle
        lda request
        beq idle
        sta command
        lda #0
        sta request
        lda req_port
        sta via1_pa
        lda command
        cmp #'F'
        beq controller
        cmp #'G'
        beq gcr_header
        jmp finish

controller
        lda req_track
        sta fdc_data
        lda #$10                ; seek
        sta fdc_command
wait_seek
        lda fdc_command
        and #$01
        bne wait_seek
        lda req_sector
        sta fdc_sector
        lda #<block
        sta ptr
        lda #>block
        sta ptr+1
        ldy #0
        lda #$80                ; read sector
        sta fdc_command
read_loop
        lda fdc_command
        sta status
        lsr
        bcc read_end
        lsr
        bcc read_loop
        lda fdc_data
        sta (ptr),y
        iny
        jmp read_loop
read_end
        lda status
        sta result
        jmp finish

gcr_header
        bit via2_pb             ; PB7 low while a SYNC mark passes
        bmi gcr_header
        clv
        ldy #0
catch
        bvc catch
        clv
        lda via2_pa
        sta header,y
        iny
        cpy #10
        bne catch
        lda header
        cmp #$52                ; GCR of $08 then $0x: a header block
        bne gcr_header

finish
        inc done
        jmp idle

irq
        rti

* = $fffa
        !word irq, reset, irq
