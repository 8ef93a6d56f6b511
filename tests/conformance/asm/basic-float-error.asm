; A floating point entry of the test BASIC given what it must refuse, picked by the byte at $0813
; (`error`): 0 a divide by zero, 1 a negative number to $B7F7, 2 65536 to $B7F7, 3 a product past the
; largest number. The free BASIC's error message follows and BASIC's READY; nothing is reported.
!source "sys2064.a"
        jmp main
error   !byte 0
!if error != $0813 { !error "the test finds the error's number at $0813" }

main    ldx error
        lda first_lo,x
        ldy first_hi,x
        jsr $bba2               ; FAC
        ldx error
        lda second_lo,x
        ldy second_hi,x
        jsr $ba8c               ; ARG
        ldx error
        lda entry_hi,x
        pha
        lda entry_lo,x
        pha
        rts                     ; to the entry

zero    !byte $00, $00, $00, $00, $00
one     !byte $81, $00, $00, $00, $00
minus1  !byte $81, $80, $00, $00, $00
c65536  !byte $91, $00, $00, $00, $00
big     !byte $ff, $7f, $ff, $ff, $ff   ; the largest number

first_lo  !byte <zero, <minus1, <c65536, <big
first_hi  !byte >zero, >minus1, >c65536, >big
second_lo !byte <one, <one, <one, <big
second_hi !byte >one, >one, >one, >big
entry_lo  !byte <($bb12 - 1), <($b7f7 - 1), <($b7f7 - 1), <($ba2b - 1)
entry_hi  !byte >($bb12 - 1), >($b7f7 - 1), >($b7f7 - 1), >($ba2b - 1)
