/*
 * Checks form encoding, first of single components and then of a whole form, where names and
 * values are joined by = and pairs by &.
 */
#include "platform/web/Form.h"

#include <gtest/gtest.h>

namespace {

TEST(FormTest, EncodesComponents) {
    struct Case {
        // Holds its length, so the case with a NUL byte keeps both its bytes.
        std::string text;
        std::string encoded;
    } cases[] = {
        {"Google", "Google"},
        {"two words", "two+words"},
        {"a&b=c+d", "a%26b%3Dc%2Bd"},
        {"100%", "100%25"},
        {"path/to?x#y", "path%2Fto%3Fx%23y"},
        {"keep-._*", "keep-._*"},
        {"~'!", "%7E%27%21"},
        {"\xc3\xa9", "%C3%A9"},  // UTF-8 bytes one by one
        {std::string("\0\n", 2), "%00%0A"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(web::FormEncodeComponent(c.text), c.encoded) << c.text;
}

TEST(FormTest, KeepsFieldOrderAndDuplicates) {
    web::Form form;
    EXPECT_EQ(form.Encode(), "");
    form.AddField("ProjectId", 1001);
    form.AddField("Signature", "s g");
    form.AddField("Empty", "");
    // A repeated name is appended and does not replace the earlier pair.
    form.AddField("ProjectId", -1);
    EXPECT_EQ(form.Encode(), "ProjectId=1001&Signature=s+g&Empty=&ProjectId=-1");
}

}  // namespace
