#pragma once
// Misbehaviour the development back end can be told to show on a path, for tests.
#include <cstddef>
#include <optional>
#include <string>

namespace backend {

enum class FaultKind {
    Delay,        // wait `milliseconds`, then answer normally
    ServerError,  // HTTP 500
    Drop,         // close the connection without any reply
    Truncate,     // announce the full length, send half the body, close
    Garbage,      // 200 with `bytes` of random binary instead of the body
    Trickle,      // the body in `bytes`-sized pieces, one every `milliseconds`
    Oversize,     // 200 with `bytes` of filler; `chunked` hides the length
    Redirect,     // `status` (301, 302, 303, 307 or 308) with `location` as the new address
};

struct Fault {
    FaultKind kind = FaultKind::Delay;
    int milliseconds = 0;
    std::size_t bytes = 0;
    bool chunked = false;
    int status = 0;
    std::string location = "";
};

// Parses "delay:MS", "status500", "drop", "truncate", "garbage[:BYTES]",
// "trickle:MS[:BYTES]", "oversize:BYTES[:chunked]", "redirect:STATUS:ADDRESS".
std::optional<Fault> ParseFault(const std::string& text, std::string* error = nullptr);
std::string Describe(const Fault& fault);

}  // namespace backend
