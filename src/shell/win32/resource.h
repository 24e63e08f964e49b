// Identifiers of the set-up dialog's controls, shared by the resource
// script and the dialog procedure.
#pragma once

#define SETUP_OK 1
#define SETUP_REGISTER_STACK 1000
#define SETUP_STATISTICS 1001
#define SETUP_PROFILE 1002
#define SETUP_VERBOSE 1003
#define SETUP_QUIET 1004
#define SETUP_INTERACTIVE 1005
#define SETUP_INTERACT_AFTER_HALT 1006
