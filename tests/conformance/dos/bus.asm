; The serial bus: the ATN sequence (LISTEN, TALK, UNLISTEN, UNTALK, secondary addresses, OPEN and
; CLOSE), then listening or talking until the controller takes ATN again. It runs from the idle
; loop with interrupts off; only a job it waits for (a block to read or write) lets the controller's
; interrupt in. While the DOS is busy elsewhere the hardware answers ATN by itself (ATNA = 0 pulls
; DATA), and the controller waits for DATA to be let go, which happens when the idle loop gets here.
;
; The delays are the drive's: each half of a bit the drive sends lasts some 70 us, so that a C64 held
; up by the video chip still sees both, and DATA is left free some 60 us before each bit, so that a
; listener that checks DATA after letting it go (as the free KERNAL does) finds it free; a byte sent
; to us is taken at the C64's own pace.

PB_FREE         = $00           ; lines released; ATN asserted makes the hardware pull DATA
PB_DATA         = $02           ; DATA pulled: busy, or a byte acknowledged
PB_CLK          = $08           ; CLK pulled: we talk and have no bit out yet
PB_ATN          = $12           ; under ATN: the acknowledge by hand, DATA pulled
PB_ATN_READY    = $10           ; under ATN: ready for the next command byte
PB_ASIDE        = $10           ; under ATN, not addressed: DATA left to the others

HALF_BIT        = 14            ; delay passes while a bit sent is valid: 14 * 5 cycles
BIT_GAP         = 12            ; before a bit goes on DATA, after the last one was taken off
BIT_SETUP       = 4             ; the bit on DATA before CLK lets it be read
EOI_WAIT        = 15            ; passes of 15 cycles: how long a talker may pause before a last byte
EOI_PULSE       = 14            ; the acknowledge of a last byte

; X passes of 5 cycles.
delay
-       dex
        bne -
        rts

; --- the ATN sequence ----------------------------------------------------------------------------

atn_service
        sei
        ldx #$ff
        txs
        lda via1_pra            ; the edge is being answered
        lda #$00
        sta atn_pending
        lda #%00011010
        sta via1_ddrb
        bit via1_prb
        bmi +
        jmp idle                ; ATN went again before we came
+       lda #PB_ATN
        sta via1_prb
        lda #$00
        sta listening
        sta talking
        sta ignoring
atn_next
        jsr atn_receive
        bcc +
        jmp atn_over
+        lda ignoring
        bne atn_next
        lda rx_byte
        cmp #$3f
        beq atn_unlisten
        cmp #$5f
        beq atn_untalk
        cmp lsnadr
        beq atn_listen
        cmp tlkadr
        beq atn_talk
        cmp #$60
        bcs atn_secondary
        ; LISTEN or TALK for another device: this sequence is not ours
        lda #$01
        sta ignoring
        lda #PB_ASIDE
        sta via1_prb
        jmp atn_next

atn_listen
        lda #$01
        sta listening
        lda #$00
        sta talking
        jmp atn_next

atn_talk
        lda #$01
        sta talking
        lda #$00
        sta listening
        jmp atn_next

atn_unlisten
        jsr end_listen
        lda #$00
        sta listening
        jmp atn_next

atn_untalk
        lda #$00
        sta talking
        jmp atn_next

; $60-$7F a channel, $E0-$EF CLOSE it, $F0-$FF OPEN it (the name follows as data).
atn_secondary
        and #$0f
        sta cur_sa
        lda talking
        beq +
        lda cur_sa
        sta tlk_sa
        jmp atn_next
+       lda listening
        beq atn_next            ; a secondary address for someone else
        jsr end_listen
        lda rx_byte
        and #$f0
        cmp #$e0
        bne +
        lda cur_sa
        sta pend_sa
        lda #PEND_CLOSE
        sta pend_kind
        jmp atn_next
+       ldx #$00
        cmp #$f0
        bne +
        inx
+       stx lsn_open
        lda cur_sa
        sta lsn_sa
        cmp #15
        beq +
        cpx #$00
        beq ++
+       lda #$00                ; a command or a name starts
        sta cmd_len
        sta cmd_over
++      jmp atn_next

; The listen session ends: a command or a name is left for the idle loop.
end_listen
        lda lsn_sa
        bmi ++
        ldx lsn_open
        beq +
        sta pend_sa
        lda #PEND_OPEN
        sta pend_kind
        bne +++
+       cmp #15
        bne +++
        lda cmd_len
        beq +++
        lda #PEND_CMD
        sta pend_kind
+++     lda #$ff
        sta lsn_sa
++      rts

; ATN released: listen, talk or rest.
atn_over
        lda talking
        beq +
        jmp turnaround
+        lda listening
        beq +
        lda #PB_DATA
        sta via1_prb
        jmp listen_loop
+       jmp idle

; One command byte into rx_byte; C set once ATN has gone. Computers may let CLK go a little before
; ATN at the end of a sequence: a released CLK is a byte only while ATN stays a moment longer.
atn_receive
        lda ignoring
        bne atn_stand_aside
ar_wait
        lda via1_prb
        bpl ar_gone
        and #$04
        bne ar_wait
        ldx #4
        jsr delay
        lda via1_prb
        bpl ar_gone
        and #$04
        bne ar_wait
        lda #PB_ATN_READY
        sta via1_prb
-       lda via1_prb            ; the controller takes CLK for the first bit
        bpl ar_gone
        and #$04
        beq -
        jsr get_bits
        lda #PB_ATN             ; taken
        sta via1_prb
        clc
        rts
ar_gone
        sec
        rts

atn_stand_aside
-       bit via1_prb
        bmi -
        lda #PB_FREE
        sta via1_prb
        sec
        rts

; Eight bits, the least significant first, each valid while CLK is released, into rx_byte.
get_bits
        ldy #8
gb_released
        lda via1_prb
        tax
        and #$04
        bne gb_released
        txa
        lsr                     ; C = DATA asserted: a 0 bit
        ror rx_byte
-       lda via1_prb
        and #$04
        beq -
        dey
        bne gb_released
        lda rx_byte
        eor #$ff
        sta rx_byte
        rts

; --- listening -----------------------------------------------------------------------------------

listen_loop
        jsr receive
        jsr chan_put
        jmp listen_loop

; A data byte into rx_byte, eoi_flag bit 7 set when it is the last of the stream. ATN asserted
; instead ends the session: the next ATN sequence begins.
receive
        lda #$00
        sta eoi_flag
-       lda via1_prb            ; the talker lets CLK go when it has a byte
        bmi to_atn
        and #$04
        bne -
        lda #PB_FREE            ; and we are ready for it
        sta via1_prb
        ldx #EOI_WAIT
-       lda via1_prb
        bmi to_atn
        and #$04
        bne rc_bits
        dex
        bne -
        lda #PB_DATA            ; it waits: the last byte comes, and we say we know
        sta via1_prb
        ldx #EOI_PULSE
        jsr delay
        lda #PB_FREE
        sta via1_prb
        lda #$80
        sta eoi_flag
-       lda via1_prb
        bmi to_atn
        and #$04
        beq -
rc_bits
        jsr get_bits
        lda #PB_DATA            ; taken
        sta via1_prb
        rts

to_atn
        jmp atn_service

; --- talking -------------------------------------------------------------------------------------

; The controller holds DATA and has let CLK go: we take CLK and give DATA up, a moment later, so
; that a controller that lets CLK go before it takes DATA finds DATA held all along.
turnaround
        lda #PB_DATA
        sta via1_prb
-       lda via1_prb
        bmi to_atn
        and #$04
        bne -
        ldx #12
        jsr delay
        lda #PB_CLK
        sta via1_prb
        ldx #16
        jsr delay
talk_loop
        jsr chan_get
        bcs talk_nothing
        jsr send
        jsr chan_step
        bit eoi_flag
        bpl talk_loop
        jmp idle
; Nothing to say: ready to send, and never a bit; the controller times out.
talk_nothing
        jmp idle

; Sends A; eoi_flag bit 7 set: as the last byte of the stream.
send
        sta tx_byte
        lda #PB_FREE            ; ready to send
        sta via1_prb
-       lda via1_prb            ; until the listener is
        bmi to_atn
        lsr
        bcs -
        bit eoi_flag
        bpl sn_bits
-       lda via1_prb            ; a last byte: the listener acknowledges it with a DATA pulse
        bmi to_atn
        lsr
        bcc -
-       lda via1_prb
        bmi to_atn
        lsr
        bcs -
sn_bits
        lda #PB_CLK
        sta via1_prb
        ldy #8
sn_bit
        ldx #BIT_GAP            ; DATA stays free a while: a listener may still be looking at it
        jsr delay
        lsr tx_byte
        lda #PB_CLK
        bcs +
        ora #PB_DATA            ; a 0 bit pulls DATA
+       sta via1_prb
        ldx #BIT_SETUP
        jsr delay
        and #PB_DATA            ; CLK released: the bit is valid
        sta via1_prb
        ldx #HALF_BIT
        lda bus_fast
        beq +
        ldx #HALF_BIT/2         ; "UI-": a VIC-20 is never held up
+       jsr delay
        lda #PB_CLK
        sta via1_prb
        dey
        bne sn_bit
-       lda via1_prb            ; the listener takes the byte
        bmi sn_atn
        lsr
        bcc -
        rts
sn_atn
        jmp atn_service
