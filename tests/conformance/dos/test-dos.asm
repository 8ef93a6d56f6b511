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

; --- the image -----------------------------------------------------------------------------------

        * = $c000
        !text "BRINVALE TEST DOS"

!source "controller.asm"

; --- reset and interrupts ------------------------------------------------------------------------

        * = $eaa0
reset
        sei
        cld
        ldx #$ff
        txs
        ; VIA 1: the bus outputs released, the ATN acknowledge off, an interrupt on ATN's falling edge
        lda #%00011010          ; ATN acknowledge, clock out, data out
        sta via1_ddrb
        lda #$00
        sta via1_prb
        sta via1_pcr            ; CA1 on the negative edge: ATN asserted
        lda #$7f
        sta via1_ier
        sta via1_ifr
        lda #$82                ; CA1
        sta via1_ier
        jsr controller_init
        cli
idle
        jmp idle

irq
        pha
        txa
        pha
        tya
        pha
        lda via1_ifr
        and #$02
        beq +
        bit via1_pra            ; acknowledges CA1
+       lda via2_ifr
        bpl +
        jsr controller_irq
+       pla
        tay
        pla
        tax
        pla
nmi
        rti

        * = $fffa
        !word nmi
        !word reset
        !word irq
