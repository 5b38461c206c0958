/*
 * Turns a URL-encoded body into ordered name and value pairs, and text into a bounded integer.
 * ParseForm cuts at '&' and '=' first and decodes each piece afterwards, so an escaped %26 or %3D
 * inside a value stays data instead of splitting it. Malformed escapes are kept as literal text,
 * not refused.
 */
#include "server/replies/Form.h"

#include <cstdint>

namespace backend {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

std::string DecodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "%21" gives 2 * 16 + 1 = 33, which is '!'.
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

FormFields ParseForm(std::string_view body) {
    FormFields fields;
    size_t start = 0;
    // After the last pair `start` becomes size + 1, which ends the loop; an empty body runs once
    // and adds nothing.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            if (eq == std::string_view::npos) fields.emplace_back(DecodeComponent(pair), "");
            else fields.emplace_back(DecodeComponent(pair.substr(0, eq)), DecodeComponent(pair.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

std::optional<int> ParseInt(std::string_view text) {
    // Ten characters reach 9999999999 at most, which fits a long long, so the loop cannot
    // overflow; the range test then refuses values such as 2147483648.
    if (text.empty() || text.size() > 10) return std::nullopt;
    size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string_view::npos) return std::nullopt;
    long long value = 0;
    for (size_t i = start; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
    if (start) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

std::string MaskSignature(std::string_view signature) { return signature.empty() ? "-" : "***"; }

}  // namespace backend
