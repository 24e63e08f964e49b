// The side channels of the integer and floating-point arithmetic.
#include "arith/octabyte.h"

arith_state arith;
