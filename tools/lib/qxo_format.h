// The tools read and write the object-file format through the library's
// own format module.
#pragma once
#include "memory/qxo_format.h"
