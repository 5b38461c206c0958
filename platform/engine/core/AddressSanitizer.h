#pragma once
// ZELK_ADDRESS_SANITIZER is 1 in builds under the address sanitizer, which brings its own
// allocator: pools and allocator replacements step aside there so its checks still see
// every block.
#if defined(__SANITIZE_ADDRESS__)
#define ZELK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ZELK_ADDRESS_SANITIZER
#define ZELK_ADDRESS_SANITIZER 0
#endif
