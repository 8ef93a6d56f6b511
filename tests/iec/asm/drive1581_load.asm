; The 1581 file-serving test ROM (2 MHz).
MODEL = 1581
DELAY = 2
!source "fdcload.a"
