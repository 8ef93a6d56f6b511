; The 1571 file-serving test ROM at 1 MHz.
MODEL = 1571
DELAY = 1
!source "fdcload.a"
