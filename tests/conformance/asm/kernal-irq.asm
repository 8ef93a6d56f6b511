; The test KERNAL's IRQ entry: the cycles it adds between the vector fetch and the handler,
; measured as the difference to the same interrupt taken straight through a RAM vector. Reports them.
!source "kernal-timing.a"

main    jsr quiet
        jsr ram_vectors
        jsr kernal_vectors
        lda #$35               ; KERNAL out: the vector in RAM
        sta $01
        jsr irq_once
        sta through_ram
        lda #$37               ; KERNAL in
        sta $01
        jsr irq_once
        sec
        sbc through_ram
        sta $d7ff
        jmp *
