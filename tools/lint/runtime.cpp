// SPDX-License-Identifier: Zlib
// What the C++ library would otherwise bring into the tools' programs for
// the errors they are built to have none of (-fno-exceptions): its hooks
// that throw (std::string and std::vector call them) and, with them, the
// whole machinery of exceptions and its start-up. A dynamically linked
// program then needs fewer symbols of the C library, each one work for the
// loader at every start. tool_out_of_memory() is the companions' one (tools/common/memory.h).
#include <cstdlib>

#include "runtime.h"

#ifdef __GLIBCXX__
// The declarations these define are the C++ library's own.
#include <bits/functexcept.h>

namespace std {

void __throw_bad_alloc() { tool_out_of_memory(); }
void __throw_bad_array_new_length() { tool_out_of_memory(); }
// A size past max_size(): no memory could hold it.
void __throw_length_error(const char *) { tool_out_of_memory(); }
// Out of range or a null text: a fault of the program, which ends it.
void __throw_logic_error(const char *) { __builtin_trap(); }
void __throw_out_of_range(const char *) { __builtin_trap(); }
void __throw_out_of_range_fmt(const char *, ...) { __builtin_trap(); }
void __throw_invalid_argument(const char *) { __builtin_trap(); }
// The rest of the library's file of these hooks, so that it is never
// linked beside this one (a random device or a cast that cannot fail here).
void __throw_bad_cast() { __builtin_trap(); }
void __throw_bad_typeid() { __builtin_trap(); }
void __throw_bad_exception() { __builtin_trap(); }
void __throw_domain_error(const char *) { __builtin_trap(); }
void __throw_range_error(const char *) { __builtin_trap(); }
void __throw_runtime_error(const char *) { __builtin_trap(); }
void __throw_overflow_error(const char *) { __builtin_trap(); }
void __throw_underflow_error(const char *) { __builtin_trap(); }

}  // namespace std
#endif
