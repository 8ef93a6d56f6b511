; The controller: the job queue run from VIA 2's timer-1 interrupt, the motor and the head, reading,
; writing, verifying and formatting blocks, and the controller's entries that drive code jumps to at
; their documented addresses. README.md lists the entries and the zero page the drive code reads.
;
; Every interrupt does one thing: a half step of the head, a settling pause, or one job. A job runs
; inside the interrupt to its end; its end (a result in its queue slot, or none) goes back through
; `leave`, which puts the stack back where the interrupt found it, so drive code that runs as a job
; can end it from any depth through the documented exits.

; --- zero page: the documented variables -----------------------------------------------------------

jobs            = $00           ; job code per buffer 0-5: bit 7 = pending; the result replaces it
hdrs            = $06           ; track and sector per buffer
dskid           = $12           ; the master disk ID: first, second character
hdrid           = $16           ; the header decoded last: ID first, ID second, track, sector, checksum
hdrtrk          = $18
hdrsec          = $19
hdrcks          = $1a
wpsw            = $1c           ; set when the write-protect sense changed: a disk went in or out
lwpt            = $1e           ; the write-protect sense as last seen
drvst           = $20           ; $80 spinning up, $20 motor on, $10 running on before it stops
drvtrk          = $22           ; the track under the head; 0 while not known
stab            = $24           ; 10: the wanted header in GCR (drive code reads headers in here too)
bufpnt          = $30           ; 2: the buffer of the job being served
drive           = $3d           ; the drive number
jobn            = $3f           ; the buffer of the job being served
nsect           = $43           ; sectors on the track under the head
job             = $45           ; the job code being served
dbid            = $47           ; the data block's mark, $07
acltim          = $48           ; interrupts left of the spin-up or of the run-on
savsp           = $49           ; the stack pointer as the interrupt entered the controller
steps           = $4a           ; half steps still to go: positive inwards, negative outwards
gcrflg          = $50           ; the buffer holds its block in GCR
ftnum           = $51           ; the track the format writes

; --- zero page: the controller's own -------------------------------------------------------------

btab            = $52           ; 4 plain bytes of a GCR group
gtab            = $56           ; 5 GCR bytes of a group
gpos            = $5b           ; 2: position in the block's 325 GCR bytes
outi            = $5d           ; decoding: next buffer index
hcount          = $5e           ; syncs a search may still pass
hdrerr          = $5f           ; what a failed search reports
tmp             = $32
tmp2            = $33
syncto          = $34           ; 2: sync time-out
seentrk         = $36           ; the track of a sound header of another track, or 0
settle          = $37           ; interrupts left before a job runs on the track reached
bumping         = $38           ; a bump job's head movement is under way
hmark           = $39           ; the mark byte of the header decoded last
dcks            = $3a           ; the checksum byte of the block decoded last
dmark           = $3b           ; the mark byte of the block decoded last
gcount          = $3c           ; groups left
fgap            = $40           ; format: tail gap bytes after each block
flen            = $41           ; 2: format: the track's length in bytes (also $42)
fleft           = $46           ; format: sectors left to write or check
fhoff           = $4c           ; format: offset of the next header in the buffer
fg0             = $4d           ; 1: format: scratch

; --- RAM -----------------------------------------------------------------------------------------

overflow        = $0100         ; the data block's GCR bytes 256-324 (the stack stays above)
hbuf            = $0145         ; 8: a header as read, for a search's miss

SPINUP          = 20            ; interrupts between the motor's start and the first job
RUNON           = 160           ; interrupts the motor runs on without a job
SETTLE          = 2             ; interrupts between the last half step and the job
SYNC_WAIT       = 6             ; 6 * 256 passes of 14 cycles: the 20 ms a sync may take
MAX_TRACK       = 42

; --- the documented entries ----------------------------------------------------------------------

        * = $f259
controller_init
        jmp init

        * = $f2b0
controller_irq
        jmp irq_entry

        * = $f497               ; the header's GCR bytes at $24-$2B into $16-$1A
decode_stab
        jmp decode_stab_body

        * = $f4d1               ; the job's block: its header, its data into (bufpnt), the job ended
load_sector
        jmp load_sector_body

        * = $f50a               ; the job's header, then the data block's sync: returns in it, Y = 0
wait_data
        jsr srch
        jmp wait_data_tail

        * = $f510               ; the job's header: returns with its eight GCR bytes read
srch
        jmp srch_body

        * = $f556               ; the next sync: returns in it, V clear, X and Y kept
sync
        jmp wait_sync

        * = $f969               ; ends the job with the result in A
job_end
        jmp job_end_body

        * = $f98f               ; the motor stops after its run-on
trnoff
        jmp trnoff_body

        * = $f99c               ; back to the job loop, the job's slot as it is
to_job_loop
        jmp leave

        * = $fac7               ; formats the track under the head, then the next, to track 35
format
        jmp format_body

        * = $fd9e               ; ends the job: ok
end_ok
        lda #$01
        jmp job_end_body

; --- reset and interrupt -------------------------------------------------------------------------

        * = $f000
init
        lda via2_prb
        and #%11110011          ; motor and lamp off; the head stays where it is
        sta via2_prb
        lda #$6f                ; stepper, motor, lamp and bit rate out; write protect, SYNC in
        sta via2_ddrb
        lda #$00
        sta via2_ddra
        lda #$ee                ; read mode, byte-ready to SO
        sta via2_pcr
        lda #$41                ; timer 1 free-running, port A latched on byte-ready
        sta via2_acr
        lda #$00
        sta via2_t1ll
        lda #58                 ; an interrupt every 58 * 256 cycles, about 15 ms
        sta via2_t1lh
        sta via2_t1ch
        lda #$7f
        sta via2_ier
        sta via2_ifr
        lda #$c0
        sta via2_ier
        lda #$00
        ldx #5
-       sta jobs,x
        dex
        bpl -
        sta drvst
        sta drvtrk
        sta steps
        sta settle
        sta bumping
        sta gcrflg
        sta drive
        sta wpsw
        lda #$07
        sta dbid
        lda via2_prb
        and #$10
        sta lwpt
        rts

irq_entry
        tsx
        stx savsp
        lda via2_t1cl
        jsr watch_protect
        jsr spin_up
        lda steps
        beq +
        jsr step_head
        jmp leave
+       lda settle
        beq +
        dec settle
        jmp leave
+       jsr pick_job
        bcs +
        jmp serve
+       jsr run_on
        ; falls through

; The end of every interrupt: the stack as the interrupt found it, the head reading, SO off.
leave
        ldx savsp
        txs
        lda #$00
        sta via2_ddra
        lda #$ec
        sta via2_pcr
        rts

job_end_body
        pha
        lda gcrflg
        beq +
        jsr decode_block        ; a job that ends early gives its buffer back as it got it
+       pla
        ldy jobn
        sta jobs,y
        jmp leave

trnoff_body
        php
        sei
        lda drvst
        and #$7f
        ora #$10
        sta drvst
        lda #RUNON
        sta acltim
        plp
        rts

; A changed write-protect sense means a disk went in or came out.
watch_protect
        lda via2_prb
        and #$10
        cmp lwpt
        beq +
        sta lwpt
        lda #$01
        sta wpsw
+       rts

; --- the motor -----------------------------------------------------------------------------------

spin_up
        bit drvst
        bpl +
        dec acltim
        bne +
        lda drvst
        and #$7f
        sta drvst
+       rts

; C set while the motor is not up to speed; starts it when off.
need_motor
        lda drvst
        and #$ef
        sta drvst
        lda via2_prb
        and #$04
        bne +
        lda via2_prb
        ora #$04
        sta via2_prb
        lda #$a0
        sta drvst
        lda #SPINUP
        sta acltim
        sec
        rts
+       lda drvst
        ora #$20
        sta drvst
        asl
        rts

; No job: a running motor runs on, then stops.
run_on
        lda via2_prb
        and #$04
        beq ++
        lda drvst
        and #$10
        bne +
        lda drvst
        and #$7f
        ora #$30
        sta drvst
        lda #RUNON
        sta acltim
        rts
+       dec acltim
        bne +
        lda via2_prb
        and #$fb
        sta via2_prb
++      lda #$00
        sta drvst
+       rts

; --- the head ------------------------------------------------------------------------------------

; One half step: the stepper's phase one up (inwards) or one down (outwards).
step_head
        lda steps
        bmi +
        dec steps
        lda #$01
        bne ++
+       inc steps
        lda #$ff
++      clc
        adc via2_prb
        and #$03
        sta tmp
        lda via2_prb
        and #$fc
        ora tmp
        sta via2_prb
        lda steps
        bne +
        lda #SETTLE
        sta settle
+       rts

; Bump: the phase for track 1, then 92 half steps out against the stop.
start_bump
        lda via2_prb
        and #$fc
        sta via2_prb
        lda #256 - 92
        sta steps
        lda #1
        sta drvtrk
        rts

; The bit rate and the sector count of the track under the head.
set_zone
        lda drvtrk
        ldx #3
        cmp #18
        bcc +
        dex
        cmp #25
        bcc +
        dex
        cmp #31
        bcc +
        dex
+       lda zone_sectors,x
        sta nsect
        txa
        asl
        asl
        asl
        asl
        asl
        sta tmp
        lda via2_prb
        and #$9f
        ora tmp
        sta via2_prb
        rts

zone_sectors
        !byte 17, 18, 19, 21

; --- the queue -----------------------------------------------------------------------------------

        * = $f2b3

!zone pick_job
; C clear and Y the buffer of a pending job, one on the head's track first; C set: none.
pick_job
        lda #$ff
        sta tmp
        ldy #0
.next   lda jobs,y
        bpl .skip
        lda tmp
        bpl .noted
        sty tmp
.noted  tya
        asl
        tax
        lda hdrs,x
        cmp drvtrk
        beq .take
.skip   iny
        cpy #6
        bne .next
        ldy tmp
        bmi .none
.take   clc
        rts
.none   sec
        rts

!zone serve
; The job of buffer Y. A jump runs at once; a bump needs nothing; every other job first has the motor
; up to speed and the head on its track, one interrupt at a time.
serve
        sty jobn
        lda jobs,y
        sta job
        lda #$00
        sta bufpnt
        tya
        clc
        adc #>$0300
        sta bufpnt+1
        lda #$ee                ; read mode, byte-ready to SO
        sta via2_pcr
        lda job
        lsr                     ; bit 0 names drive 1, which a 1541 has not
        bcc +
        lda #$0f
        jmp job_end
+       lda job
        and #$f0
        cmp #$d0
        bne +
        jmp run_buffer
+       cmp #$c0
        bne .track
        lda bumping
        beq +
        lda #$00
        sta bumping
        lda #$01
        jmp job_end
+       inc bumping
        jsr start_bump
        jmp leave
.track  lda jobn
        asl
        tax
        lda hdrs,x
        beq .illegal
        cmp #MAX_TRACK + 1
        bcc +
.illegal
        lda #$02
        jmp job_end
+       jsr need_motor
        bcc +
        jmp leave
+       lda drvtrk
        bne +
        jsr find_position
        jmp leave
+       lda jobn
        asl
        tax
        lda hdrs,x
        sec
        sbc drvtrk
        beq .there
        asl
        sta steps
        lda hdrs,x
        sta drvtrk
        jmp leave
.there  jsr set_zone
        lda job
        and #$f0
        cmp #$80
        bne +
        jmp load_sector
+       cmp #$90
        bne +
        jmp write_job
+       cmp #$a0
        bne +
        jmp verify_job
+       cmp #$b0
        bne +
        jmp seek_job
+       cmp #$e0
        bne +
        jmp run_buffer
+       lda #$0f
        jmp job_end

; Jump and execute: the buffer's code, with the head reading and SO on. It ends the job itself (the
; result into its slot, or the documented exits), or returns, leaving the slot as it set it.
run_buffer
        jsr +
        jmp leave
+       jmp (bufpnt)

!zone find_position
; The head's track not known: a sound header where the head stands, in any of the four bit rates,
; tells it; without one, a bump puts the head on track 1.
find_position
        lda #3
        sta tmp2
.rate   lda tmp2
        asl
        asl
        asl
        asl
        asl
        sta tmp
        lda via2_prb
        and #$9f
        ora tmp
        sta via2_prb
        ldx #8
        jsr read_any_header
        bcc .found
        dec tmp2
        bpl .rate
        jmp start_bump
.found  lda hdrtrk
        beq +
        cmp #MAX_TRACK + 1
        bcs +
        sta drvtrk
        rts
+       jmp start_bump

!zone seek_job
; Seek: a sound header of the track reached gives the disk's ID to the master ID.
seek_job
        lda nsect
        asl
        asl
        tax
        jsr read_any_header
        bcc +
        jmp job_end
+       lda hdrtrk
        cmp drvtrk
        beq +
        jsr note_track
        lda #$02
        jmp job_end
+       lda hdrid
        sta dskid
        lda hdrid+1
        sta dskid+1
        lda #$01
        jmp job_end

; A sound header of track A where the head should be on another: a later seek starts from there.
note_track
        cmp #0
        beq +
        cmp #MAX_TRACK + 1
        bcs +
        sta drvtrk
+       rts

!source "controller-blocks.asm"
!source "controller-gcr.asm"
!source "controller-format.asm"
