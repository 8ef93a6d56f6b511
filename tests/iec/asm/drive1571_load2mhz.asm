; The 1571 file-serving test ROM in 2 MHz mode: its delay loops run twice as many rounds.
MODEL = 1571
DELAY = 2
!source "fdcload.a"
