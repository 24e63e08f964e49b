// The recursive factorial program that the debugger's end-to-end tests of
// step over, finish and stepping back run.
#pragma once

// 5! by recursion. Fact(n) for n > 0 performs BZ, GET, SUBU, PUSHJ before
// the call and PUT, MULU, POP after it (4 + 3); Fact(0) performs BZ, SETL,
// POP (3). Main's SETL and PUSHJ come first, so the call of Fact(5)
// returns after 2 + 5*4 + 3 + 5*3 = 40 instructions.
inline const char fact_source[] = R"(
        LOC     #100
Main    SETL    $1,5            ; #100
        PUSHJ   $0,Fact         ; #104
        SET     $2,$0           ; #108
        TRAP    0,Halt,0        ; #10c
Fact    BZ      $0,One          ; #110
        GET     $1,rJ           ; #114
        SUBU    $3,$0,1         ; #118
        PUSHJ   $2,Fact         ; #11c
        PUT     rJ,$1           ; #120
        MULU    $0,$0,$2        ; #124
        POP     1,0             ; #128
One     SETL    $0,1            ; #12c
        POP     1,0             ; #130
)";
