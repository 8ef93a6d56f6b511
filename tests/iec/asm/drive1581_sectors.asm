; A 16 KB 1581 test ROM ($C000-$FFFF). It leaves the serial bus alone and carries out one sector
; request at a time that the test leaves in drive RAM: seek to the track, select the side, then
; Read Sector into the buffer or Write Sector from it through the WD1772, polling its status.
!cpu 6502

cia_pra         = $4000
cia_ddra        = $4002
cia_ddrb        = $4003
cia_icr         = $400d
fdc_command     = $6000         ; status when read
fdc_sector      = $6002
fdc_data        = $6003

request         = $0300         ; 'R' read, 'W' write, 'S' seek only; cleared when taken
req_track       = $0301
req_sector      = $0302
req_side        = $0303
result          = $0304         ; the controller's status at the end
done            = $0305         ; counts finished requests
buffer          = $0400         ; 512 bytes
ptr             = $10
status          = $12
command         = $13

PA_IDLE         = $20           ; motor on (PA2 low), lamp off (PA5 high)

* = $c000

reset
        sei
        cld
        ldx #$ff
        txs
        lda #$7f
        sta cia_icr
        lda #$25                ; PA0 side, PA2 motor, PA5 lamp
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
        sta command
        lda #0
        sta request
        lda req_side            ; side, lamp on
        and #$01
        sta cia_pra
        lda req_track
        sta fdc_data
        lda #$10                ; seek
        sta fdc_command
        jsr wait_ready
        lda req_sector
        sta fdc_sector
        lda #<buffer
        sta ptr
        lda #>buffer
        sta ptr+1
        ldy #0
        lda command
        cmp #'R'
        beq read
        cmp #'W'
        beq write
        jmp finish

read
        lda #$80
        sta fdc_command
read_loop
        lda fdc_command
        sta status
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

write
        lda #$a0
        sta fdc_command
write_loop
        lda fdc_command
        sta status
        lsr
        bcc finish
        lsr
        bcc write_loop
        lda (ptr),y
        sta fdc_data
        iny
        bne write_loop
        inc ptr+1
        jmp write_loop

finish
        lda status
        sta result
        lda req_side
        and #$01
        ora #PA_IDLE
        sta cia_pra
        inc done
        jmp idle

wait_ready
        lda fdc_command
        sta status
        and #$01
        bne wait_ready
        rts

irq
        rti

* = $fffa
        !word irq, reset, irq
