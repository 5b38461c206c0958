/*
 * Checks storage::Sha256Hex against known digests, then the form of its result: the same text
 * gives the same digest, and a change of case gives another.
 */
#include "platform/storage/Sha256.h"

#include <gtest/gtest.h>

namespace {

TEST(Sha256Test, KnownVectors) {
    struct Case {
        // A std::string carries its own length, so the lone NUL is hashed as one byte and not as
        // empty text.
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // UTF-8 text digests its bytes: "é" is c3 a9.
        {"\xc3\xa9", "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"},
        {std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    };
    for (const auto& c : cases) {
        // The size stands in for the input in the message, since one input is a million characters
        // long.
        EXPECT_EQ(storage::Sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
    }
}

TEST(Sha256Test, DigestIsLowercaseHexOfFixedLength) {
    std::string digest = storage::Sha256Hex("Zelkora");
    // 32 digest bytes at two hex digits each.
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    EXPECT_EQ(storage::Sha256Hex("Zelkora"), digest);
    EXPECT_NE(storage::Sha256Hex("zelkora"), digest);
}

}  // namespace
