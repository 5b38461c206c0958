#pragma once
// A UI text. With richText on, <color=#RRGGBB> or <color=#RRGGBBAA> ... </color> colour
// the text between them (tags nest); a malformed or unmatched tag stays in the text as written.
#include <string>
#include <vector>

#include "platform/engine/ui/Graphic.h"

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
template <> struct EnumNames<TextAnchor> {
    static constexpr std::pair<TextAnchor, const char*> entries[] = {
        {TextAnchor::UpperLeft, "UpperLeft"},       {TextAnchor::UpperCenter, "UpperCenter"},
        {TextAnchor::UpperRight, "UpperRight"},     {TextAnchor::MiddleLeft, "MiddleLeft"},
        {TextAnchor::MiddleCenter, "MiddleCenter"}, {TextAnchor::MiddleRight, "MiddleRight"},
        {TextAnchor::LowerLeft, "LowerLeft"},       {TextAnchor::LowerCenter, "LowerCenter"},
        {TextAnchor::LowerRight, "LowerRight"}};
};

// A stretch of text in one colour, for the renderer.
struct TextRun {
    std::string text;
    Color color;
    bool operator==(const TextRun&) const = default;
};

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    std::string font;  // a font resource name; empty: the default font

    void SetText(std::string value) { text = std::move(value); }
    // The text split into coloured runs (the base colour outside any tag), tags removed.
    std::vector<TextRun> Runs() const;
    // The text as shown, without markup.
    std::string PlainText() const;

    static void Fields(FieldList<Text>& f);
};

// The parser behind Text::Runs, for any string.
std::vector<TextRun> ParseRichText(const std::string& text, Color baseColor);

}  // namespace engine
