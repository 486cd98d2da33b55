// SPDX-License-Identifier: Zlib
// Out of memory, every companion ends one way (memory.cpp, compiled into
// each program so that its operator new replaces the C++ library's, which
// would abort with status 134 in a build without exceptions):
//   - what the run was writing goes: the files listed in output_file_run
//     (its outputs and stamp) and the temporary being written;
//   - "PROGRAM: Out of memory!" on the error stream (PROGRAM and the
//     subject as output_file_run names them: output_file_out_of_memory);
//   - exit status 2, through the one exit, which flushes the output first.
// A program sets output_file_run.program, and .remove for what a failure
// must not leave, before it allocates anything that may fail. The nothrow
// forms of operator new return null.
#pragma once

[[noreturn]] void tool_out_of_memory();

// After a C library failed: when it failed for want of memory (errno
// ENOMEM, as malloc leaves it), the same way out; else nothing.
void tool_out_of_memory_if_enomem();
