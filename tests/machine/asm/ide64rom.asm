; A 64 KB IDE64 ROM for the running-machine check. Every 16 KB bank b carries marks a program can
; tell apart: $10+b at bank byte $1000 (ROML $9000), $20+b at $3000 (ROMH $B000, in Ultimax also
; $F000), $30+b at $1E60 (I/O1 $DE60). Bank 0 starts through "CBM80", copies its test routine to
; $0800 and runs it from RAM (below $1000, so it stays visible in Ultimax mode). The routine
; records what it sees, one byte after the other, from $0C00 and sets $0FFF to $A5 when done; after
; the cartridge's Reset button the start code finds that mark and records $DE32 and $9000 again at
; $0FFD/$0FFE, then sets $0FFF to $5B.

results = $0c00
again   = $0ffd
done    = $0fff
recPtr  = $fb                   ; where the next record goes
work    = $fd                   ; clock shift byte
bufPtr  = $f9                   ; sector buffer pointer

idBuffer    = $2000             ; IDENTIFY block
readBuffer  = $2200             ; sector 3

; Writes a task-file register the way the IDE64 wants it: the byte goes through the latch at $DE30
; and the register strobe's own value is ignored. Never indexed: an indexed store reads its target
; first, and a register read refills the latch.
!macro ata .reg, .value {
        lda #.value
        sta $de30
        sta $de20 + .reg
}

!macro marks .bank {
        !fill .bank * $4000 + $1000 - *, $ff
        !byte $10 + .bank
        !fill .bank * $4000 + $1e60 - *, $ff
        !byte $30 + .bank
        !fill .bank * $4000 + $3000 - *, $ff
        !byte $20 + .bank
        !fill .bank * $4000 + $4000 - *, $ff
}

        * = $0000
        !pseudopc $8000 {
        !word cold, cold
        !byte $c3, $c2, $cd, $38, $30
cold    sei
        ldx #$ff
        txs
        lda done
        cmp #$a5
        bne first
        ; Back after the Reset button: the cartridge is on again, 8K mode, bank 0.
        lda $de32
        sta again
        lda $9000
        sta again + 1
        lda #$5b
        sta done
-       jmp -
first   ldx #0
-       lda routineRom, x
        sta $0800, x
        lda routineRom + $100, x
        sta $0900, x
        lda routineRom + $200, x
        sta $0a00, x
        lda routineRom + $300, x
        sta $0b00, x
        inx
        bne -
        jmp run
        !fill $8100 - *, $ff
routineRom
        }

        !pseudopc $0800 {
run     lda #<results
        sta recPtr
        lda #>results
        sta recPtr + 1
        lda $de32               ; $12 after power-on
        jsr record
        ; The machine's own RAM below ROML and where Ultimax mode puts cartridge RAM.
        lda #$5a
        sta $9000
        lda #$11
        sta $1000
        lda #$22
        sta $c000

        jsr bankMarks           ; 8K (mode 0)
        sta $de32
        sta $defc               ; 16K
        lda $de32
        jsr record
        jsr bankMarks
        sta $de32
        sta $defe               ; Ultimax
        lda $de32
        jsr record
        jsr bankMarks
        lda #$c1
        sta $1000
        lda #$c2
        sta $c000
        lda $1000
        jsr record
        lda $c000
        jsr record
        sta $de32
        sta $defd               ; back to 8K: the machine's RAM was never touched
        lda $de32
        jsr record
        lda $1000
        jsr record
        lda $c000
        jsr record

        jsr clock
        jsr disk

        lda #$01
        sta $defb               ; the cartridge switches itself off
        lda $de32
        jsr record
        lda $9000
        jsr record
        sta $defd               ; ignored while off
        lda $de32
        jsr record
        lda $9000
        jsr record
        lda #$a5
        sta done
-       jmp -

; Per bank 0-3: $DE32, ROML mark, $B000, $F000, $DE60.
bankMarks
        sta $de32
        jsr markRow
        sta $de33
        jsr markRow
        sta $de34
        jsr markRow
        sta $de35
markRow lda $de32
        jsr record
        lda $9000
        jsr record
        lda $b000
        jsr record
        lda $f000
        jsr record
        lda $de60
        jmp record

record  ldy #0
        sta (recPtr), y
        inc recPtr
        bne +
        inc recPtr + 1
+       rts

; Writes year register 6 ($25), reads it back, then a burst of registers 0-7 and one byte past them.
clock   lda #$02
        sta $defb               ; chip enable
        lda #$8c
        jsr sendByte
        lda #$25
        jsr sendByte
        lda #$00
        sta $defb
        lda #$02
        sta $defb
        lda #$8d
        jsr sendByte
        jsr getByte
        jsr record
        lda #$00
        sta $defb
        lda #$02
        sta $defb
        lda #$bf
        jsr sendByte
        ldx #9
-       jsr getByte
        jsr record
        dex
        bne -
        lda #$00
        sta $defb
        rts

sendByte
        sta work
        ldy #8
-       lda work
        sta $de5f
        lsr work
        dey
        bne -
        rts

getByte ldy #8
-       lda $de5f
        lsr
        ror work
        dey
        bne -
        lda work
        rts

; IDENTIFY into idBuffer, WRITE of sector 5, READ of sector 3 into readBuffer; the status after each.
disk    lda $de27
        jsr record
        +ata 6, $e0
        +ata 7, $ec
        lda #<idBuffer
        sta bufPtr
        lda #>idBuffer
        sta bufPtr + 1
        jsr readBlock
        lda $de27
        jsr record
        +ata 2, 1
        +ata 3, 5
        +ata 4, 0
        +ata 5, 0
        +ata 6, $e0
        +ata 7, $30
        ldy #0                  ; word i: i, then i EOR $FF
-       tya
        sta $de30
        eor #$ff
        sta $de31
        sta $de20
        iny
        bne -
        lda $de27
        jsr record
        +ata 2, 1
        +ata 3, 3
        +ata 4, 0
        +ata 5, 0
        +ata 6, $e0
        +ata 7, $20
        lda #<readBuffer
        sta bufPtr
        lda #>readBuffer
        sta bufPtr + 1
        jsr readBlock
        lda $de27
        jmp record

; 256 words: $DE20 gives the low byte, the $DE31 read after it the high byte and the next word.
readBlock
        ldx #2
--      ldy #0
-       lda $de20
        sta (bufPtr), y
        iny
        lda $de31
        sta (bufPtr), y
        iny
        bne -
        inc bufPtr + 1
        dex
        bne --
        rts
        !if * > results { !error "the routine runs into its results" }
        }

        +marks 0
        +marks 1
        +marks 2
        +marks 3
