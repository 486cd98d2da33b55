// SPDX-License-Identifier: Zlib
// tools/lint/runtime.cpp: the C++ library's throwing hooks, for programs
// built without exceptions.
#pragma once

// Ends the program as the compiler ends a run without memory ("Out of
// memory!", status 2); each program that links runtime.cpp defines it.
[[noreturn]] void tool_out_of_memory();
