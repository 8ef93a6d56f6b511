; A 16 KB 1581 ROM ($C000-$FFFF) that reads physical sectors through the WD1772 on request. The test
; leaves track, sector and side at $0301-$0303 and 'R' at $0300; the ROM seeks, reads the sector
; into $0400-$05FF, leaves the controller's last status at $0304 and counts the request at $0305.
; 'L' instead reads sectors 1-9 of every track and side over and over (a busy drive).
!cpu 6502

cia_pra         = $4000
cia_ddra        = $4002
cia_ddrb        = $4003
cia_icr         = $400d
fdc_command     = $6000         ; status when read
fdc_sector      = $6002
fdc_data        = $6003

request         = $0300
req_track       = $0301
req_sector      = $0302
req_side        = $0303
result          = $0304
done            = $0305
buffer          = $0400
ptr             = $10

PA_IDLE         = $20           ; motor on (PA2 low), lamp off (PA5 high), power lamp on (PA6 low)

* = $c000

reset
        sei
        cld
        ldx #$ff
        txs
        lda #$7f
        sta cia_icr
        lda #$65                ; PA0 side, PA2 motor, PA5 lamp, PA6 power lamp
        sta cia_ddra
        lda #PA_IDLE
        sta cia_pra
        lda #$00
        sta cia_ddrb            ; port B all inputs: the bus stays released
        sta request
        sta done
idle
        lda request
        beq idle
        cmp #'L'
        beq sweep
        jsr transfer
        lda #0
        sta request
        inc done
        jmp idle

sweep
        lda #0
        sta req_track
next_track
        lda #0
        sta req_side
next_side
        lda #1
        sta req_sector
next_sector
        jsr transfer
        inc done
        inc req_sector
        lda req_sector
        cmp #10
        bne next_sector
        inc req_side
        lda req_side
        cmp #2
        bne next_side
        inc req_track
        lda req_track
        cmp #80
        bne next_track
        jmp sweep

transfer
        lda req_side            ; side, lamp on
        and #$01
        sta cia_pra
        lda req_track
        sta fdc_data
        lda #$10                ; seek
        sta fdc_command
wait_ready
        lda fdc_command
        and #$01
        bne wait_ready
        lda req_sector
        sta fdc_sector
        lda #<buffer
        sta ptr
        lda #>buffer
        sta ptr+1
        ldy #0
        lda #$80
        sta fdc_command
read_loop
        lda fdc_command
        sta result
        lsr                     ; busy
        bcc finish
        lsr                     ; data request
        bcc read_loop
        lda fdc_data
        sta (ptr),y
        iny
        bne read_loop
        inc ptr+1
        jmp read_loop
finish
        lda req_side
        and #$01
        ora #PA_IDLE
        sta cia_pra
        rts

irq
        rti

* = $fffa
        !word irq, reset, irq
