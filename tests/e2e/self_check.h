// The ends of a self-checking test program. The program falls through its
// checks to report_and_halt (the text at its label, then Halt); a failed
// check branches to Bad, which reports "wrong" and halts. The text "wrong"
// goes with the program's data, after its own texts.
#pragma once
#include <string>

inline std::string report_and_halt(const std::string& label) {
  return "        GETA    $255," + label +
         "\n"
         "        TRAP    0,Fputs,StdOut\n"
         "        TRAP    0,Halt,0\n";
}

inline constexpr char failed_check[] =
    "Bad     GETA    $255,Wrong\n"
    "        TRAP    0,Fputs,StdOut\n"
    "        TRAP    0,Halt,0\n";

inline constexpr char wrong_text[] = "Wrong   BYTE    \"wrong\",10,0\n";
