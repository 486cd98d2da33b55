// SPDX-License-Identifier: Zlib
// tools/lint/runtime.cpp: the C++ library's throwing hooks, for programs
// built without exceptions.
#pragma once

// They end the program through tool_out_of_memory, as a failed
// allocation does ("Out of memory!", status 2).
#include "memory.h"
