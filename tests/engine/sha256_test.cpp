/*
 * Checks the one-shot hash against known digests, then feeds the same input through the piecewise
 * hasher and expects an equal result. A second test covers the hex output, whose length argument
 * counts digest bytes, so 8 gives 16 digits.
 */
#include "engine/sha256.h"

#include <gtest/gtest.h>

#include <string>

TEST(Sha256, KnownDigestsInOneOrManyPieces) {
    // input; digest (FIPS 180-4 examples and the empty input)
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        const auto whole = sha256(c.input);
        ASSERT_TRUE(whole);
        EXPECT_EQ(hexDigits(*whole, whole->size(), false), c.digest);

        // Pieces of uneven sizes give the same digest as one piece.
        Sha256 pieces;
        // The offset moves by the old step before the step grows, so the 56-byte input is cut into
        // 1, 4, 13 and 38 bytes. Empty input skips the loop, so finish runs without an update.
        for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 3 + 1) {
            pieces.update(c.input.data() + at, std::min(step, c.input.size() - at));
        }
        const auto joined = pieces.finish();
        ASSERT_TRUE(joined);
        EXPECT_EQ(*joined, *whole);
    }
}

TEST(Sha256, HexDigitsTakeAPrefixInEitherCase) {
    const auto digest = sha256("abc");
    ASSERT_TRUE(digest);
    EXPECT_EQ(hexDigits(*digest, 8, false), "ba7816bf8f01cfea");
    EXPECT_EQ(hexDigits(*digest, 4, true), "BA7816BF");
    EXPECT_EQ(hexDigits(*digest, 0, true), "");
    // A count beyond the digest is capped at its 32 bytes.
    EXPECT_EQ(hexDigits(*digest, 99, false).size(), 64u);
}
