/*
 * Splits marked-up text into runs of one colour. Runs passes the text and base colour to
 * ParseRichText, which keeps a stack of open colours and asks ParseColorValue whether a tag is
 * valid; PlainText joins the resulting runs.
 */
#include "platform/engine/ui/Text.h"

#include <cctype>
#include <cmath>

namespace engine {

void Text::Fields(FieldList<Text>& f) {
    f.Inherit<Graphic>()
        .Add("text", &Text::text)
        .Add("fontSize", &Text::fontSize)
        .Add("alignment", &Text::alignment)
        .Add("richText", &Text::richText)
        .Add("font", &Text::font);
}

std::vector<TextRun> Text::Runs() const {
    // Gives one run even for empty text, while the parser gives none.
    if (!richText) return {{text, color}};
    return ParseRichText(text, color);
}

std::string Text::PlainText() const {
    std::string out;
    for (const auto& run : Runs()) out += run.text;
    return out;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a colour in optional matching quotes, either # with 6 or 8 hex digits in any case, or a
// lowercase name from the table. On failure `out` is unchanged.
bool ParseColorValue(std::string_view v, Color& out) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    if (!v.empty() && v.front() == '#') {
        v.remove_prefix(1);
        if (v.size() != 6 && v.size() != 8) return false;
        // Alpha starts at 1, so six digits give an opaque colour: #FF8000 becomes 1, 128/255, 0,
        // 1.
        float parts[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < v.size(); i += 2) {
            int hi = HexDigit(v[i]), lo = HexDigit(v[i + 1]);
            if (hi < 0 || lo < 0) return false;
            parts[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {parts[0], parts[1], parts[2], parts[3]};
        return true;
    }
    static const std::pair<const char*, Color> named[] = {
        {"black", {0, 0, 0, 1}},   {"white", {1, 1, 1, 1}},         {"red", {1, 0, 0, 1}},        {"green", {0, 0.5f, 0, 1}},
        {"lime", {0, 1, 0, 1}},    {"blue", {0, 0, 1, 1}},          {"yellow", {1, 1, 0, 1}},     {"cyan", {0, 1, 1, 1}},
        {"magenta", {1, 0, 1, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}}, {"navy", {0, 0, 0.5f, 1}}};
    for (const auto& [name, c] : named)
        if (v == name) {
            out = c;
            return true;
        }
    return false;
}
}  // namespace

std::vector<TextRun> ParseRichText(const std::string& text, Color baseColor) {
    std::vector<TextRun> runs;
    // The base colour stays at the bottom and is never popped, so back() is always valid.
    std::vector<Color> stack{baseColor};
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        // Joins neighbours of equal colour: "a<color=red></color>b" yields the single run "ab".
        if (!runs.empty() && runs.back().color == stack.back()) runs.back().text += pending;
        else runs.push_back({pending, stack.back()});
        pending.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            size_t close = text.find('>', i);
            if (close != std::string::npos) {
                std::string_view tag(text.data() + i + 1, close - i - 1);
                Color c;
                if (tag.rfind("color=", 0) == 0 && ParseColorValue(tag.substr(6), c)) {
                    // Text gathered so far belongs to the old colour, so it must be flushed before
                    // the stack changes; the same holds for the closing tag.
                    flush();
                    stack.push_back(c);
                    i = close + 1;
                    continue;
                }
                if (tag == "/color" && stack.size() > 1) {
                    flush();
                    stack.pop_back();
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only one character is taken, even after a failed tag, so in "a < b <color=red>x" the
        // stray "<" stays as text and the real tag is still found.
        pending += text[i++];
    }
    flush();
    return runs;
}

}  // namespace engine
