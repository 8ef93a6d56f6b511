; The test BASIC's statements for drive test programs, as a BASIC program started with RUN: the
; drive's power-on message read from its error channel into a number, a string and two numbers, printed
; with ";" between them; number variables and literals with a fraction printed; IF with each relation,
; THEN with a line, a statement and another IF, IF with GOTO. It prints RIGHT when every IF went as it
; should, WRONG otherwise, and ends at READY (it reports nothing).
* = $0801
; 10 OPEN 1,8,15:INPUT#1,A,B$,C,D:CLOSE 1
        !word line2, 10
        !text $9f, " 1,8,15:", $84, "1,A,B$,C,D:", $a0, " 1", 0
; 20 PRINT A;",";B$;",";C;",";D
line2 !word line3, 20
        !text $99, " A;", $22, ",", $22, ";B$;", $22, ",", $22, ";C;", $22, ",", $22, ";D", 0
; 30 X=12.5:Y=X:Z=.25:PRINT Y;Z;0.5;1000000;"!"
line3 !word line4, 30
        !text "X", $b2, "12.5:Y", $b2, "X:Z", $b2, ".25:", $99, " Y;Z;0.5;1000000;", $22, "!", $22, 0
; 40 IF A<>73 THEN 90
line4 !word line5, 40
        !text $8b, " A", $b3, $b1, "73 ", $a7, " 90", 0
; 50 IF C>0 GOTO 90
line5 !word line6, 50
        !text $8b, " C", $b1, "0 ", $89, " 90", 0
; 60 IF D<=0 THEN IF X>=12.5 THEN IF Z<X THEN PRINT "RIGHT":END
line6 !word line7, 60
        !text $8b, " D", $b3, $b2, "0 ", $a7, " ", $8b, " X", $b1, $b2, "12.5 ", $a7, " ", $8b, " Z", $b3, "X ", $a7, " ", $99, " ", $22, "RIGHT", $22, ":", $80, 0
; 90 PRINT "WRONG"
line7 !word line8, 90
        !text $99, " ", $22, "WRONG", $22, 0
line8 !word 0
