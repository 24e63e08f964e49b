// Trace lines of every instruction family, end to end: each program runs
// under -t1, so every instruction is traced once, and its whole output is
// compared with lines written from the opcode table's trace formats and
// the operand values worked out by hand. The start-up leaves rL = 2 with
// the ring origin at 0, so local $k is l[k]; rG is 255.
#include "trace_run.h"

namespace {

// SETL $9 comes first so that rL jumps to 10 at once; the later writes to $2 through $8 stay below
// it and carry no rL note. $5 = -4 doubles as a huge unsigned operand: against 5, CMP gives -1 but
// CMPU gives 1. MULU forms 7*(2^64-4) = 6*2^64 + (2^64-28), hence rH=6 and a low half ending in
// e4. DIVU divides 2^64+5 by 7 with remainder 0, because 2^64 mod 7 is 2; rD must stay below the
// divisor for this. Oops: two multiplications at 10, two divisions at 60, TRAP at 5 and 13 others
// at 1 make 158.
TEST(trace_families, integer_arithmetic) {
  check_traced({"integer arithmetic", R"(
        LOC     #100
Main    SETL    $9,0
        SETL    $2,5
        SETL    $3,7
        ADD     $4,$2,$3
        SUB     $5,$2,9
        MUL     $6,$2,$3
        DIV     $7,$3,2
        MULU    $8,$5,$3
        NEG     $8,$2
        CMP     $8,$5,$2
        CMPU    $8,$5,$2
        SL      $8,$2,2
        SRU     $8,$5,60
        8ADDU   $8,$2,$3
        PUT     rD,1
        DIVU    $8,$2,$3
        ADD     $8,$2,0
        TRAP    0,Halt,0
)",
         lines({
             "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
             "         1. 0000000000000104: e3020005 (SETL) $2=l[2] = #5",
             "         1. 0000000000000108: e3030007 (SETL) $3=l[3] = #7",
             "         1. 000000000000010c: 20040203 (ADD) $4=l[4] = 5 + 7 = 12",
             "         1. 0000000000000110: 25050209 (SUBI) $5=l[5] = 5 - 9 = -4",
             "         1. 0000000000000114: 18060203 (MUL) $6=l[6] = 5 * 7 = 35",
             "         1. 0000000000000118: 1d070302 (DIVI) $7=l[7] = 7 / 2 = 3, rR=1",
             "         1. 000000000000011c: 1a080503 (MULU) $8=l[8] = #fffffffffffffffc * #7 = #ffffffffffffffe4, rH=#6",
             "         1. 0000000000000120: 34080002 (NEG) $8=l[8] = 0 - 5 = -5",
             "         1. 0000000000000124: 30080502 (CMP) $8=l[8] = -4 cmp 5 = -1",
             "         1. 0000000000000128: 32080502 (CMPU) $8=l[8] = #fffffffffffffffc cmp #5 = 1",
             "         1. 000000000000012c: 39080202 (SLI) $8=l[8] = 5 << 2 = 20",
             "         1. 0000000000000130: 3f08053c (SRUI) $8=l[8] = #fffffffffffffffc >> 60 = #f",
             "         1. 0000000000000134: 2c080203 (8ADDU) $8=l[8] = #5 <<3+ #7 = #2f",
             "         1. 0000000000000138: f7010001 (PUTI) rD = 1 = #1",
             // The dividend is rD followed by all sixteen digits of $2.
             "         1. 000000000000013c: 1e080203 (DIVU) $8=l[8] = #10000000000000005 / #7 = #2492492492492493, rR=#0",
             "         1. 0000000000000140: 21080200 (ADDI) $8=l[8] = 5 + 0 = 5",
             "         1. 0000000000000144: 00000000 (TRAP) Halt(0)",
             "  18 instructions, 0 mems, 158 oops; 0 good guesses, 0 bad",
             "  (halted at location #0000000000000144)",
         })});
}

// The two kinds of conditional differ when their test fails: CSNZ keeps the 5 that CSZ just put in
// $3, while ZSEV writes 0 over the 5 in $4. MUX takes all its bits from $9 because rM is still 0.
// The wyde steps build on one another in $2, so their order matters: #15, then bit 32 set, then
// bit 0 cleared, until SETMH replaces the whole register. GO saves #14c, the address after itself,
// and jumps over the SWYM there; JMP passes over the one at #154. So 23 of the 25 instructions
// run, and the oops are 21 + 3 for GO + 5 for TRAP = 29.
TEST(trace_families, conditional_logic_wyde_and_jumps) {
  check_traced({"conditionals, bitwise, byte-parallel, wyde immediates, jumps", R"(
        LOC     #100
Main    SETL    $9,0
        SETL    $2,5
        CSZ     $3,$9,$2
        CSNZ    $3,$9,7
        ZSP     $4,$2,$2
        ZSEV    $4,$2,9
        OR      $5,$2,$3
        ANDN    $5,$2,4
        SET     $6,$2
        ADDU    $6,$5,0
        BDIF    $7,$2,$3
        SADD    $7,$2,0
        MUX     $7,$2,$9
        INCL    $2,#10
        ORMH    $2,1
        ANDNL   $2,1
        SETMH   $2,#1234
        GETA    $3,Done
        GO      $4,$3,0
        SWYM
Done    JMP     End
        SWYM
End     SYNC    3
        SWYM    1,2,3
        TRAP    0,Halt,0
)",
         lines({
             "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
             "         1. 0000000000000104: e3020005 (SETL) $2=l[2] = #5",
             "         1. 0000000000000108: 62030902 (CSZ) $3=l[3] = 0==0? 5: 0 = 5",
             "         1. 000000000000010c: 6b030907 (CSNZI) $3=l[3] = 0!=0? 7: 5 = 5",
             "         1. 0000000000000110: 74040202 (ZSP) $4=l[4] = 5>0? 5: 0 = 5",
             "         1. 0000000000000114: 7f040209 (ZSEVI) $4=l[4] = 5 even? 9: 0 = 0",
             "         1. 0000000000000118: c0050203 (OR) $5=l[5] = #5 | #5 = #5",
             "         1. 000000000000011c: cb050204 (ANDNI) $5=l[5] = #5 \\ 4 = #1",
             // Register copies: ORI and ADDUI with a zero Z.
             "         1. 0000000000000120: c1060200 (ORI) $6=l[6] = 5 = #5",
             "         1. 0000000000000124: 23060500 (ADDUI) $6=l[6] = 1 = #1",
             "         1. 0000000000000128: d0070203 (BDIF) $7=l[7] = #5 bdif #5 = #0",
             "         1. 000000000000012c: db070200 (SADDI) $7=l[7] = nu(#5) = 2",
             "         1. 0000000000000130: d8070209 (MUX) $7=l[7] = #0? #5: #0 = #0",
             "         1. 0000000000000134: e7020010 (INCL) $2=l[2] = #5 + #10 = #15",
             "         1. 0000000000000138: e9020001 (ORMH) $2=l[2] = #15 | #100000000 = #100000015",
             "         1. 000000000000013c: ef020001 (ANDNL) $2=l[2] = #100000015 \\ #1 = #100000014",
             "         1. 0000000000000140: e1021234 (SETMH) $2=l[2] = #123400000000",
             "         1. 0000000000000144: f4030003 (GETA) $3=l[3] = #150",
             "         1. 0000000000000148: 9f040300 (GOI) $4=l[4] = #14c, -> #150",
             "         1. 0000000000000150: f0000002 (JMP) -> #158",
             // Empty formats: the head alone, with its closing blank.
             "         1. 0000000000000158: fc000003 (SYNC) ",
             "         1. 000000000000015c: fd010203 (SWYM) ",
             "         1. 0000000000000160: 00000000 (TRAP) Halt(0)",
             "  23 instructions, 0 mems, 29 oops; 0 good guesses, 0 bad",
             "  (halted at location #0000000000000160)",
         })});
}

// $9 stays 0 throughout, so the Z branches are taken and the NZ ones fall through; with a plain
// and a probable form of both, each guess is seen once right and once wrong. A plain branch is
// guessed not taken and a PB one taken, which makes BZ and PBNZ the bad guesses. PBZ goes to the
// very next instruction yet counts as taken, and its line still shows the target. BNZ and PBNZ
// point back to Skip, hence the B opcodes and negative offsets: #110 - 4 and #114 - 8 are both
// #10c. Oops: 6 + 5 for TRAP + 4 for the guesses = 15.
TEST(trace_families, branches_taken_and_not_with_good_and_bad_guesses) {
  check_traced({"branches", R"(
        LOC     #100
Main    SETL    $9,0
        BZ      $9,Skip
        SWYM
Skip    PBZ     $9,Next
Next    BNZ     $9,Skip
        PBNZ    $9,Skip
        JMP     Done
        SWYM
Done    TRAP    0,Halt,0
)",
         lines({
             "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
             "         1. 0000000000000104: 42090002 (BZ) 0==0?  Yes, -> #10c (bad guess)",
             "         1. 000000000000010c: 52090001 (PBZ) 0==0?  Yes, -> #110",
             "         1. 0000000000000110: 4b09ffff (BNZB) 0!=0?  No",
             "         1. 0000000000000114: 5b09fffe (PBNZB) 0!=0?  No (bad guess)",
             "         1. 0000000000000118: f0000002 (JMP) -> #120",
             "         1. 0000000000000120: 00000000 (TRAP) Halt(0)",
             // Two bad guesses cost 2 oops each.
             "  7 instructions, 0 mems, 15 oops; 2 good guesses, 2 bad",
             "  (halted at location #0000000000000120)",
         })});
}

// The brackets around an operator show the rounding mode: ( ) nearest, [ ] off, ^ ^ up, _ _ down.
// FIX, FLOTU and FINT name a mode in their middle operand; the others here follow rA. Both FADDs
// give exactly 3.5, so only the change from (+) to ^+^ proves that PUT rA took effect. That PUT
// writes the whole register, 2<<16 = #20000, and so also drops the event bit #00002 left by the
// division by zero. Oops: three at 40 (two FDIV, FSQRT), nine other floating operations at 4,
// FCMP, FEQL and seven SETs and PUTs at 1, TRAP at 5, in all 120 + 36 + 9 + 5, and one more for
// the second FDIV's divisor setup, $9.
TEST(trace_families, floating_point_with_rounding_brackets) {
  check_traced({"floating point", R"(
        LOC     #100
Main    SETL    $9,0
        SETH    $2,#4000            ; 2.0
        SETH    $3,#3ff8            ; 1.5
        FADD    $4,$2,$3
        FSUB    $4,$2,$3
        FMUL    $4,$2,$3
        FDIV    $4,$3,$2
        FIX     $5,1,$3             ; rounding off
        FLOT    $6,$5
        FLOTU   $6,2,$5             ; rounding up
        SFLOT   $6,$5
        FCMP    $7,$2,$3
        FEQL    $7,$2,$2
        FCMPE   $7,$2,$3
        SETH    $8,#4002            ; 2.25
        FSQRT   $7,$8
        FINT    $7,3,$3             ; rounding down
        FDIV    $7,$2,$9            ; division by zero, not enabled
        SETML   $8,2
        PUT     rA,$8               ; round up from here on
        FADD    $4,$2,$3
        TRAP    0,Halt,0
)",
         lines({
             "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
             "         1. 0000000000000104: e0024000 (SETH) $2=l[2] = #4000000000000000",
             "         1. 0000000000000108: e0033ff8 (SETH) $3=l[3] = #3ff8000000000000",
             "         1. 000000000000010c: 04040203 (FADD) $4=l[4] = 2. (+) 1.5 = 3.5",
             "         1. 0000000000000110: 06040203 (FSUB) $4=l[4] = 2. (-) 1.5 = .5",
             "         1. 0000000000000114: 10040203 (FMUL) $4=l[4] = 2. (*) 1.5 = 3.",
             "         1. 0000000000000118: 14040302 (FDIV) $4=l[4] = 1.5 (/) 2. = .75",
             "         1. 000000000000011c: 05050103 (FIX) $5=l[5] = [fix] 1.5 = 1",
             "         1. 0000000000000120: 08060005 (FLOT) $6=l[6] = (flot) 1 = 1.",
             "         1. 0000000000000124: 0a060205 (FLOTU) $6=l[6] = ^flot^ #1 = 1.",
             "         1. 0000000000000128: 0c060005 (SFLOT) $6=l[6] = (sflot) 1 = 1.",
             "         1. 000000000000012c: 01070203 (FCMP) $7=l[7] = 2. cmp 1.5 = 1",
             "         1. 0000000000000130: 03070202 (FEQL) $7=l[7] = [2.(==)2.] = 1",
             "         1. 0000000000000134: 11070203 (FCMPE) $7=l[7] = 2. cmp 1.5 (0.)) = 1",
             "         1. 0000000000000138: e0084002 (SETH) $8=l[8] = #4002000000000000",
             "         1. 000000000000013c: 15070008 (FSQRT) $7=l[7] = (sqrt) 2.25 = 1.5",
             "         1. 0000000000000140: 17070303 (FINT) $7=l[7] = _int_ 1.5 = 1.",
             "         1. 0000000000000144: 14070209 (FDIV) $7=l[7] = 2. (/) 0. = Inf, rA=#00002",
             "         1. 0000000000000148: e2080002 (SETML) $8=l[8] = #20000",
             "         1. 000000000000014c: f6150008 (PUT) rA = 131072 = #20000",
             "         1. 0000000000000150: 04040203 (FADD) $4=l[4] = 2. ^+^ 1.5 = 3.5",
             "         1. 0000000000000154: 00000000 (TRAP) Halt(0)",
             "  22 instructions, 0 mems, 173 oops; 0 good guesses, 0 bad",
             "  (halted at location #0000000000000154)",
         })});
}

// Stores narrower than an octabyte also show the whole octabyte they leave behind. STB writes only
// the low byte of 512, which is 0, so M8[#208] stays 0; STTU then fills the lower half of the same
// octabyte. STCO must come before the CSWAPs, since it supplies their 200. The first CSWAP finds
// 200 where rP holds 0, so it loads rP with 200 and sets $7 to 0; the second matches and stores
// that 0, which is why M8[#218] ends as #0. Mems: 13 plain loads and stores at 1 and two CSWAPs at
// 2 make 17; PRELD and SYNCD add none. Oops: 18 + 4 for the CSWAPs + 5 for TRAP = 27.
TEST(trace_families, loads_stores_and_compare_and_swap) {
  check_traced({"memory access", R"(
        LOC     #200
Data    OCTA    #0123456789abcdef
        LOC     #100
Main    SETL    $9,0
        SETL    $2,#200
        LDO     $3,$2,0
        LDBU    $4,$2,3
        LDW     $4,$2,$9
        LDT     $4,$2,4
        LDHT    $4,$2,0
        STB     $2,$2,8             ; 512 does not fit: overflow, not enabled
        STTU    $3,$2,12
        STO     $3,$2,16
        STCO    200,$2,24
        STHT    $3,$2,32
        SETH    $5,#3ff8            ; 1.5
        STSF    $5,$2,40
        LDSF    $6,$2,40
        LDUNC   $6,$2,$9
        PRELD   7,$2,0
        SYNCD   7,$2,$9
        CSWAP   $7,$2,24            ; rP = 0, memory 200: fails
        CSWAP   $7,$2,24            ; rP = 200 now: succeeds
        TRAP    0,Halt,0
)",
         lines({
             "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
             "         1. 0000000000000104: e3020200 (SETL) $2=l[2] = #200",
             "         1. 0000000000000108: 8d030200 (LDOI) $3=l[3] = M8[#200] = 81985529216486895",
             "         1. 000000000000010c: 83040203 (LDBUI) $4=l[4] = M1[#200+3] = #67",
             "         1. 0000000000000110: 84040209 (LDW) $4=l[4] = M2[#200+#0] = 291",
             "         1. 0000000000000114: 89040204 (LDTI) $4=l[4] = M4[#200+4] = -1985229329",
             "         1. 0000000000000118: 93040200 (LDHTI) $4=l[4] = M4[#200]<<32 = #123456700000000",
             "         1. 000000000000011c: a1020208 (STBI) M1[#200+8] = 512, M8[#208]=#0, rA=#00040",
             "         1. 0000000000000120: ab03020c (STTUI) M4[#200+12] = #123456789abcdef, M8[#208]=#89abcdef",
             "         1. 0000000000000124: ad030210 (STOI) M8[#200+16] = 81985529216486895",
             "         1. 0000000000000128: b5c80218 (STCOI) M8[#200+24] = 200",
             "         1. 000000000000012c: b3030220 (STHTI) M4[#200+32] = #123456789abcdef>>32, M8[#220]=#123456700000000",
             "         1. 0000000000000130: e0053ff8 (SETH) $5=l[5] = #3ff8000000000000",
             "         1. 0000000000000134: b1050228 (STSFI) (M4[#200+40]) = 1.5, M8[#228]=#3fc0000000000000",
             "         1. 0000000000000138: 91060228 (LDSFI) $6=l[6] = (M4[#200+40]) = 1.5",
             "         1. 000000000000013c: 96060209 (LDUNC) $6=l[6] = M8[#200+#0] = #123456789abcdef",
             "         1. 0000000000000140: 9b070200 (PRELDI) [#200 .. #207]",
             "         1. 0000000000000144: b8070209 (SYNCD) [#200+#0 .. #207]",
             "         1. 0000000000000148: 95070218 (CSWAPI) $7=l[7] = [M8[#200+24]==0] = 0, rP=#c8",
             "         1. 000000000000014c: 95070218 (CSWAPI) $7=l[7] = [M8[#200+24]==200] = 1, M8[#218]=#0",
             "         1. 0000000000000150: 00000000 (TRAP) Halt(0)",
             "  21 instructions, 17 mems, 27 oops; 0 good guesses, 0 bad",
             "  (halted at location #0000000000000150)",
         })});
}

// PUT to rL can only lower it, so the trace shows a minimum: min(10,5) = 5, then min(5,9) = 5. The
// first SETL has to raise rL to 10, or the first PUT would have nothing to lower. $2 and $3 are
// used afterwards because they lie below the new rL of 5; a write to $5 or above would raise rL
// again and add a note to its line. SETML puts 1<<16 = 65536 in $2, a value with only a rounding
// mode in it and no event bits, and GET reads the same #10000 back. Oops: 6 + 5 for TRAP = 11.
TEST(trace_families, special_registers_put_rL_and_rA) {
  check_traced({"GET and PUT", R"(
        LOC     #100
Main    SETL    $9,0
        PUT     rL,5                ; lowers rL: no separate rL note
        PUT     rL,9                ; cannot raise it
        SETML   $2,1
        PUT     rA,$2
        GET     $3,rA
        TRAP    0,Halt,0
)",
         lines({
             "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
             "         1. 0000000000000104: f7140005 (PUTI) rL = min(rL,5) = 5",
             "         1. 0000000000000108: f7140009 (PUTI) rL = min(rL,9) = 5",
             "         1. 000000000000010c: e2020001 (SETML) $2=l[2] = #10000",
             "         1. 0000000000000110: f6150002 (PUT) rA = 65536 = #10000",
             "         1. 0000000000000114: fe030015 (GET) $3=l[3] = rA = #10000",
             "         1. 0000000000000118: 00000000 (TRAP) Halt(0)",
             "  7 instructions, 0 mems, 11 oops; 0 good guesses, 0 bad",
             "  (halted at location #0000000000000118)",
         })});
}

}  // namespace
