// The C++ runtime's default terminate handler prints the uncaught exception's
// demangled type to standard error, which a GUI program does not have. Ours
// only aborts, and so keeps its demangler and the runtime's printf (about
// 40 KB) out of the program.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

// The runtime's own throws (a container past its size, an allocation that
// fails) end the program as an uncaught exception does, through terminate,
// without the exception classes, their strings and the random_device that come
// with them: about 60 KB of code and unwind tables. Nothing here catches.
namespace std {

void __throw_bad_exception() { std::terminate(); }
void __throw_bad_alloc() { std::terminate(); }
void __throw_bad_array_new_length() { std::terminate(); }
void __throw_bad_cast() { std::terminate(); }
void __throw_bad_typeid() { std::terminate(); }
void __throw_logic_error(const char*) { std::terminate(); }
void __throw_domain_error(const char*) { std::terminate(); }
void __throw_invalid_argument(const char*) { std::terminate(); }
void __throw_length_error(const char*) { std::terminate(); }
void __throw_out_of_range(const char*) { std::terminate(); }
void __throw_out_of_range_fmt(const char*, ...) { std::terminate(); }
void __throw_runtime_error(const char*) { std::terminate(); }
void __throw_range_error(const char*) { std::terminate(); }
void __throw_overflow_error(const char*) { std::terminate(); }
void __throw_underflow_error(const char*) { std::terminate(); }
void __throw_bad_function_call() { std::terminate(); }

}  // namespace std
