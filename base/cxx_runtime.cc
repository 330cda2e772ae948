// The one C++ runtime hook a program of this project can reach. Classes with
// pure virtual functions put this function in their tables (unoptimised
// builds keep those tables); the runtime's own version ends through
// std::terminate, which links in the exception runtime and its heap pool.
// A pure virtual call is a fault in the program: it ends at once.
#include <cstdlib>

// NOLINTNEXTLINE(bugprone-reserved-identifier): the runtime's own name, which the tables use
extern "C" [[noreturn]] void __cxa_pure_virtual() { std::abort(); }
