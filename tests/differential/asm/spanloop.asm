; Keeps every chip the run loop clocks busy at once, for the span loop against the reference loop:
; CIA1 timer A interrupts every 97 cycles and timer B counts A's underflows, CIA2 timer A raises NMIs
; every 1234 cycles, the SID plays a pulse and a noise voice whose registers the interrupt handlers
; rewrite, the main loop reads OSC3, ENV3, the timers and the serial lines and writes the border,
; and now and then it moves the serial bus's CLK line.
* = $c000
        sei
        lda #$7f
        sta $dc0d
        sta $dd0d
        lda $dc0d
        lda $dd0d
        lda #$35                ; RAM under the KERNAL: the vectors are the program's own
        sta $01
        lda #<irq
        sta $fffe
        lda #>irq
        sta $ffff
        lda #<nmi
        sta $fffa
        lda #>nmi
        sta $fffb

        ldx #$18                ; SID: voice 1 pulse, voice 3 noise, full volume
-       lda sidregs,x
        sta $d400,x
        dex
        bpl -

        lda #97                 ; CIA1 timer A: 97 cycles, continuous; B counts A's underflows
        sta $dc04
        lda #0
        sta $dc05
        lda #$10
        sta $dc06
        lda #0
        sta $dc07
        lda #$81
        sta $dc0d
        lda #$11
        sta $dc0e
        lda #$51
        sta $dc0f

        lda #<1234              ; CIA2 timer A: NMI every 1234 cycles
        sta $dd04
        lda #>1234
        sta $dd05
        lda #$81
        sta $dd0d
        lda #$11
        sta $dd0e
        cli

loop    lda $d41b
        eor $dc04
        sta $d020
        lda $d41c
        sta $0400
        lda $dc06
        sta $0401
        lda $dd00
        sta $0402
        inc $0403
        bne loop
        lda $dd00               ; CLK out pulses once per 256 rounds
        eor #$10
        sta $dd00
        jmp loop

irq     pha
        lda $dc0d
        inc counter
        lda counter
        sta $d401
        and #$0f
        ora #$f0
        sta $d418
        pla
        rti

nmi     pha
        lda $dd0d
        lda counter
        eor #$55
        sta $d40f
        lda $d404
        eor #$01
        sta $d404
        pla
        rti

counter !byte 0
sidregs !byte $00, $10, $00, $08, $41, $09, $a8
        !byte $00, $00, $00, $00, $00, $00, $00
        !byte $00, $20, $00, $00, $81, $00, $f0
        !byte $00, $40, $f2, $1f
