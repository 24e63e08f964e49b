// Assembling a test program: writes dir/name.qxs, runs qxoas on it and
// returns the path of dir/name.qxo. A failed assembly is a test failure
// that shows qxoas's messages.
#pragma once
#include <string>

#include "run.h"

std::string assemble(const temp_dir& dir, const std::string& name, const std::string& source);
