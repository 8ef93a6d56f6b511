; Bank 0 of a Final Cartridge III test image: one 16 KB chip at $8000.
; The cold start sets up a counting loop in RAM and runs it. Freeze maps the chip's first 8 KB in
; Ultimax mode, so the processor takes the NMI through this chip's vector at $FFFA into the handler,
; which records what it sees and waits for the cartridge's Reset. The warm reset comes back here
; through CBM80 and the loop counts on where it stopped.
; Only $0000-$0FFF is RAM in Ultimax mode: every cell the handler writes lives there.

COUNTER  = $0340        ; 16-bit count of the loop, low byte first
HANDLED  = $0342        ; times the freeze handler ran
SEEN8000 = $0343        ; $8000 inside the handler
SEENFFF0 = $0344        ; $FFF0 inside the handler
SEENIO   = $0345        ; $DFFF inside the handler
STARTS   = $0346        ; times the start code ran
MARKER   = $0347        ; $A5 once the loop is in place
LOOP     = $0350        ; the counting loop

        * = $8000
        !word start             ; cold start
        !word start             ; warm start
        !byte $c3, $c2, $cd, $38, $30   ; CBM80

start   sei
        ldx #$ff
        txs
        lda #$7f                ; no CIA interrupts
        sta $dc0d
        sta $dd0d
        lda #$0b                ; screen blanked: no bad lines
        sta $d011
        lda MARKER
        cmp #$a5
        beq resume
        lda #0
        sta COUNTER
        sta COUNTER+1
        sta HANDLED
        sta STARTS
        ldx #loopend-loopcode-1
-       lda loopcode,x
        sta LOOP,x
        dex
        bpl -
        lda #$a5
        sta MARKER
resume  inc STARTS
        jmp LOOP

loopcode
!pseudopc LOOP {
-       inc COUNTER
        bne -
        inc COUNTER+1
        jmp -
}
loopend

; The last page of the first 8 KB: $9Fxx here, $FFxx in Ultimax mode.
        * = $9f00
!pseudopc $ff00 {
nmi     inc HANDLED
        lda $8000
        sta SEEN8000
        lda $fff0
        sta SEENFFF0
        lda $dfff
        sta SEENIO
wait    jmp wait                ; the freezer's menu would run here; Reset ends it

ultimaxreset
        jmp start
irq     rti

        * = $fff0
        !byte $f3               ; tells this chip's $FFF0 from the KERNAL's

        * = $fffa
        !word nmi
        !word ultimaxreset
        !word irq
}

; ROMH half; its last byte is what $DFFF shows.
        * = $bfff
        !byte $3c
