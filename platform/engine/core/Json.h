#pragma once
// The engine's JSON document type: members keep the order they were written in.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {
using Json = nlohmann::ordered_json;

// Text from outside (server replies, files in the data folder) may nest no deeper than this.
// The document type copies, compares and writes nested values recursively (a member list
// that grows copies what it already holds), so a reply of a few hundred kilobytes of
// brackets would otherwise run the stack out. Real replies and files nest a few levels.
inline constexpr std::size_t kMaxJsonNesting = 128;

// Deepest nesting of arrays and objects in the text, counted up to `stopAbove` + 1; brackets
// inside strings do not count. Exact for valid JSON; for other text any answer will do,
// since the parser refuses it anyway.
inline std::size_t JsonNesting(std::string_view text, std::size_t stopAbove = kMaxJsonNesting) {
    std::size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > stopAbove) break;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Parses text from outside: a discarded value (is_discarded()) when it is not JSON, nests
// deeper than kMaxJsonNesting or holds a NUL byte (the parser would take it for the end of
// the text and accept whatever follows it unread).
inline Json ParseJson(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return Json(Json::value_t::discarded);
    if (JsonNesting(text) > kMaxJsonNesting) return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

}  // namespace engine
