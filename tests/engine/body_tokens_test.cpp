// Reading numbers in bodies: a good number is read, a body that ends early
// stops at its "End", a bad token stops the body with the value kept and the
// stream standing before the body's "End".
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/BodyTokens.h"

namespace {

// A refused read or the end of the text leaves the stream in a failed state, and each >> would
// then give nothing, so the state is cleared first. The tokens come back joined by one space.
std::string Rest(std::istream& in) {
    in.clear();
    std::string rest, tok;
    while (in >> tok) rest += (rest.empty() ? "" : " ") + tok;
    return rest;
}

}  // namespace

TEST(BodyTokens, NumbersGoodShortAndBad) {
    // Both readers get the same text because they differ on it: "1e3" is bad as a long but 1000 as
    // a float, and twenty nines overflow a long yet fit a float.
    struct Case {
        const char* text;
        BodyRead longRead;
        long longValue;
        BodyRead floatRead;
        float floatValue;
        const char* rest;
    };
    const Case cases[] = {
        {"12 7 End next", Got, 12, Got, 12.0f, "7 End next"},
        {"-3.5 End next", BadToken, -1, Got, -3.5f, "End next"},
        {"1e3 End next", BadToken, -1, Got, 1000.0f, "End next"},
        {"End next", BodyEnded, -1, BodyEnded, -1.0f, "End next"},
        {"12abc 7 8 End next", BadToken, -1, BadToken, -1.0f, "End next"},
        {"x End next", BadToken, -1, BadToken, -1.0f, "End next"},
        {"nan End next", BadToken, -1, BadToken, -1.0f, "End next"},
        {"inf End next", BadToken, -1, BadToken, -1.0f, "End next"},
        {"1e99 End next", BadToken, -1, BadToken, -1.0f, "End next"},
        {"99999999999999999999 End next", BadToken, -1, Got, 1e20f, "End next"},
        {"", StreamEnded, -1, StreamEnded, -1.0f, ""},
        {"x 1 2", StreamEnded, -1, StreamEnded, -1.0f, ""},  // bad, and no "End" after it
    };
    for (const Case& c : cases) {
        std::istringstream a(c.text);
        // A read that fails must leave this -1 untouched.
        long l = -1;
        EXPECT_EQ(ReadBodyLong(a, &l), c.longRead) << c.text;
        EXPECT_EQ(l, c.longValue) << c.text;
        if (c.longRead != Got) {
            // A bad token costs the whole body: of "12abc 7 8 End next" only "End next" may be
            // left.
            EXPECT_EQ(Rest(a), c.rest) << c.text;
        }

        std::istringstream b(c.text);
        float f = -1.0f;
        EXPECT_EQ(ReadBodyFloat(b, &f), c.floatRead) << c.text;
        EXPECT_FLOAT_EQ(f, c.floatValue) << c.text;
        if (c.floatRead != Got) {
            EXPECT_EQ(Rest(b), c.rest) << c.text;
        }
    }
}

TEST(BodyTokens, FloatsStopAtTheFirstThatIsNotThere) {
    std::istringstream in("1 2 oops 4 End next");
    // Targets are filled in order: a and b become 1 and 2, "oops" stops the reader, and c and d
    // keep -1 although a readable 4 follows.
    float a = 0, b = 0, c = -1, d = -1;
    EXPECT_EQ(ReadBodyFloats(in, &a, &b, &c, &d), BadToken);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 2.0f);
    EXPECT_FLOAT_EQ(c, -1.0f);
    EXPECT_FLOAT_EQ(d, -1.0f);
    EXPECT_EQ(Rest(in), "End next");
}
