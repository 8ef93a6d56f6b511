; The test KERNAL's NMI entry: the cycles it adds between the vector fetch and the handler,
; measured as the difference to the same interrupt taken straight through a RAM vector. Reports them.
!source "kernal-timing.a"

main    +measure_entry nmi_once
