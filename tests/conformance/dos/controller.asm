; The controller: the job queue run from VIA 2's timer-1 interrupt, the head, the GCR routines and the
; controller's documented entries. A stub until its owner fills it in.

        * = $f259
controller_init
        rts

controller_irq
        lda via2_t1cl           ; acknowledges timer 1
        rts
