/*
 * Turns a list of name and value fields into the text of a posted web form, escaping names and
 * values alike.
 */
#include "platform/web/Form.h"

namespace web {

void Form::AddField(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

std::string FormEncodeComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Bytes are read as unsigned, so one above 127 still gives table indexes of 0 to 15: 0xE9
    // becomes %E9.
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                     c == '.' || c == '_';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0f]);
        }
    }
    return out;
}

std::string Form::Encode() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        // Each field writes at least its '=', so a non-empty result means another field came
        // before.
        if (!out.empty()) out.push_back('&');
        out += FormEncodeComponent(name);
        out.push_back('=');
        out += FormEncodeComponent(value);
    }
    return out;
}

}  // namespace web
