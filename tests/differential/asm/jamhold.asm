; A JAM with interrupts and bus holds all around it: CIA1's timer IRQ, the VIC's raster IRQ and
; CIA2's timer NMI, none of them acknowledged, and eight sprites over the bad lines. Each source is
; armed to fire a few hundred cycles after the JAM (an IRQ never acknowledged would come back after
; every RTI and keep the program from its JAM). Each handler counts in its own byte ($C100 IRQ, $C101
; NMI), and $C102 counts a step past the JAM: a jammed processor leaves all three at zero. The REU's
; registers are set for a stash of $C000-$C0FF to its address 0, for the test to start while the
; processor is jammed.
!cpu 6510
* = $c000
start:
        sei
        lda #$35                ; KERNAL out: the handlers are the vectors' own targets
        sta $01
        lda #<irq
        sta $fffe
        lda #>irq
        sta $ffff
        lda #<nmi
        sta $fffa
        lda #>nmi
        sta $fffb
        lda #0
        sta $c100
        sta $c101
        sta $c102
        ldx #14
sprites:
        lda #$3a                ; Y over the first bad lines of the text window
        sta $d001,x
        txa
        asl
        asl
        adc #$30
        sta $d000,x
        dex
        dex
        bpl sprites
        lda #$ff
        sta $d015
        lda #$7f                ; no CIA interrupt until the timers below
        sta $dc0d
        sta $dd0d
        lda $dc0d
        lda $dd0d
        lda #$00                ; CIA1 timer A: $0300 cycles, then every $0300
        sta $dc04
        lda #$03
        sta $dc05
        lda #$00                ; CIA2 timer A: $0200 cycles, then every $0200
        sta $dd04
        lda #$02
        sta $dd05
        lda #$00                ; REU: stash $C000-$C0FF to its address 0, once started
        sta $df02
        lda #$c0
        sta $df03
        lda #$00
        sta $df04
        sta $df05
        sta $df06
        sta $df07
        lda #$01
        sta $df08
        lda #$1b                ; raster IRQ at line $40, armed on line $30
        sta $d011
        lda #$40
        sta $d012
wait:
        lda $d012
        cmp #$30
        bne wait
        lda #$ff
        sta $d019
        lda #$01
        sta $d01a
        lda #$81
        sta $dc0d
        sta $dd0d
        lda #$11
        sta $dc0e
        sta $dd0e
        cli
        jmp halt
        !fill $c0e0 - *, $ea
halt:                           ; $C0E0
        !byte $02
jammed:
        inc $c102
        jmp jammed

irq:
        inc $c100
        rti
nmi:
        inc $c101
        rti
