// SPDX-License-Identifier: Zlib
// The allocation of the tools built without exceptions (tool_memory.cpp):
// a failed allocation ends the program through tool_out_of_memory, which
// each such program defines (its words, its clean-up, status 2), instead
// of the C++ library's abort. The nothrow forms return null.
#pragma once

[[noreturn]] void tool_out_of_memory();
