; Never reports: the run ends when its budget is used up.
* = $c000
        inc $d020
        jmp $c000
