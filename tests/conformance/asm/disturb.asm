; Leaves the machine far from READY before it reports: sprites on and colliding, another screen
; mode, bank and character base, CIA timers running one-shot and continuous, the SID's voice 3 on
; noise, the ROMs banked out, fresh RAM and colour RAM written. Reports $01 at $C000.
* = $c000
        sei
        lda #$ff
        sta $d015               ; all sprites on, all at one place: they collide
        ldx #$0f
-       lda #$80
        sta $d000,x
        dex
        bpl -
        lda #$7b
        sta $d011               ; extended colour and bitmap: an invalid mode
        lda #$d8
        sta $d016
        lda #$1e
        sta $d018
        lda #$00
        sta $dd00               ; bank 3
        lda #$ff
        sta $d40f               ; voice 3: highest pitch
        lda #$81
        sta $d412               ; noise, gate on
        lda #$34
        sta $dc04
        lda #$12
        sta $dc05
        lda #$11
        sta $dc0e               ; timer A continuous
        lda #$19
        sta $dd0f               ; timer B one-shot
        ldx #$00
-       txa
        sta $4000,x
        sta $d800,x
        inx
        bne -
        lda #$35
        sta $01                 ; the ROMs out
        lda #$01
        sta $d7ff
        jmp *
