// The interactive debugger's command interpreter.
#pragma once

// Reads and performs commands at the prompt until one of them lets the
// simulation go on; quitting, or the end of its input, ends the run.
void interact();
