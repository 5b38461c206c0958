// g++ 12 and 13 report -Wrestrict, -Wstringop-overflow, -Wstringop-overread and -Warray-bounds in the
// standard library's string code once it is inlined into ours, where nothing overlaps or overflows.
// Forced first into every source of a build without precompiled headers: the standard string
// header is read here with those four off, so they stay on for the project's own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Warray-bounds"
#include <string>
#pragma GCC diagnostic pop
