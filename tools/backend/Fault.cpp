/*
 * Translates faults between their colon-separated text form and the Fault struct. ParseFault
 * splits the text, picks a kind by its first part and the number of parts, and fills in the fields
 * that kind uses. Describe goes the other way and writes default sizes out in full, so "garbage"
 * comes back as "garbage:512".
 */
#include "tools/backend/Fault.h"

#include <sstream>
#include <vector>

namespace backend {
namespace {

// Empty parts in the middle are kept, but a trailing separator adds none: "delay:" gives one part
// and so fails the two-part test. Empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

bool ParseCount(const std::string& text, unsigned long long& out) {
    // The digit test comes first because std::stoull would also accept leading blanks, a sign, or
    // trailing text.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoull(text);
    return true;
}

}  // namespace

std::optional<Fault> ParseFault(const std::string& text, std::string* error) {
    auto parts = Split(text, ':');
    // Fills the message if the caller wants one and returns the empty result, so each failure is a
    // single return statement.
    auto fail = [&](const std::string& why) -> std::optional<Fault> {
        if (error) *error = "fault \"" + text + "\": " + why;
        return std::nullopt;
    };
    if (parts.empty()) return fail("empty");
    const std::string& kind = parts[0];
    unsigned long long a = 0, b = 0;
    Fault fault;
    if (kind == "delay" && parts.size() == 2 && ParseCount(parts[1], a)) {
        // The braces follow the member order of Fault: kind, milliseconds, bytes, chunked.
        // Reordering the struct would change what these lines set.
        fault = {FaultKind::Delay, static_cast<int>(a), 0, false};
    } else if (kind == "status500" && parts.size() == 1) {
        fault.kind = FaultKind::ServerError;
    } else if (kind == "drop" && parts.size() == 1) {
        fault.kind = FaultKind::Drop;
    } else if (kind == "truncate" && parts.size() == 1) {
        fault.kind = FaultKind::Truncate;
    } else if (kind == "garbage" && parts.size() <= 2) {
        fault = {FaultKind::Garbage, 0, 512, false};
        // The optional count is checked inside the branch, so "garbage:x" gets this narrower
        // message rather than the full list of forms.
        if (parts.size() == 2 && !ParseCount(parts[1], b)) return fail("byte count expected");
        if (parts.size() == 2) fault.bytes = b;
    } else if (kind == "trickle" && (parts.size() == 2 || parts.size() == 3) && ParseCount(parts[1], a)) {
        fault = {FaultKind::Trickle, static_cast<int>(a), 16, false};
        if (parts.size() == 3 && !ParseCount(parts[2], b)) return fail("byte count expected");
        // A piece of zero bytes would make no progress through the body, so "trickle:50:0" becomes
        // one byte every 50 ms.
        if (parts.size() == 3) fault.bytes = b == 0 ? 1 : b;
    } else if (kind == "oversize" && (parts.size() == 2 || parts.size() == 3) && ParseCount(parts[1], b)) {
        fault = {FaultKind::Oversize, 0, static_cast<std::size_t>(b), false};
        if (parts.size() == 3) {
            if (parts[2] != "chunked") return fail("\"chunked\" expected");
            fault.chunked = true;
        }
    } else if (kind == "redirect" && parts.size() >= 3 && ParseCount(parts[1], a) &&
               (a == 301 || a == 302 || a == 303 || a == 307 || a == 308)) {
        // At least three parts are required, not exactly three, since colons in the address split
        // it further. In "redirect:302:a:b" the second colon is at index 12, so the address is
        // "a:b" from index 13 on.
        fault.kind = FaultKind::Redirect;
        fault.status = static_cast<int>(a);
        // The address holds colons of its own: everything after the status.
        fault.location = text.substr(text.find(':', text.find(':') + 1) + 1);
    } else {
        return fail(
            "expected delay:MS, status500, drop, truncate, garbage[:BYTES], "
            "trickle:MS[:BYTES], oversize:BYTES[:chunked] or redirect:STATUS:ADDRESS");
    }
    return fault;
}

std::string Describe(const Fault& fault) {
    switch (fault.kind) {
        case FaultKind::Delay:
            return "delay:" + std::to_string(fault.milliseconds);
        case FaultKind::ServerError:
            return "status500";
        case FaultKind::Drop:
            return "drop";
        case FaultKind::Truncate:
            return "truncate";
        case FaultKind::Garbage:
            return "garbage:" + std::to_string(fault.bytes);
        case FaultKind::Trickle:
            return "trickle:" + std::to_string(fault.milliseconds) + ":" + std::to_string(fault.bytes);
        case FaultKind::Oversize:
            return "oversize:" + std::to_string(fault.bytes) + (fault.chunked ? ":chunked" : "");
        case FaultKind::Redirect:
            return "redirect:" + std::to_string(fault.status) + ":" + fault.location;
    }
    // Reached only if kind holds a value outside the enumerators. With no default case above, a
    // compiler that checks enum switches can point out a newly added kind.
    return "?";
}

}  // namespace backend
