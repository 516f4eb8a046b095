/*
 * Checks the helpers that place small punctuation marks and settle look-alike ones. PlaceInLine
 * sorts a cut's ink box into a MarkPlace from its size against the character size and its height
 * in the line. KeepCandidatesFor edits a ranked OcrCandidate list in place so that it holds only
 * labels that can sit at that place, up to a limit. TellStopFromComma and TellColonFromSemicolon
 * choose between two readings from the shape of the ink in a mask. The tests check which labels
 * survive and that each survivor keeps a distance it was offered with.
 */
#include <gtest/gtest.h>

#include "recognition/mark_position.h"

namespace velmora {
namespace {

// One table row: the text printed on failure, the ink box (x, y, width, height) in line
// coordinates, and the place it must get.
struct PlaceCase {
    const char* what;
    cv::Rect ink;
    MarkPlace expected;
};

// A line 40 rows high of characters about 36 pixels in size.
TEST(MarkPosition, PlaceFollowsSizeAndHeightInTheLine) {
    // Worked cases for a 40-row line: the full stop covers rows 30 to 38 and the quotes rows 3 to
    // 12, both far below character size, while the 6-pixel dot at rows 17 to 22 is centred near
    // row 20, half way down. The stroke cases stay FullSize because one side is close to 36.
    const PlaceCase cases[] = {
        {"whole character", {0, 2, 34, 36}, MarkPlace::FullSize},
        {"flat but wide (一)", {0, 18, 33, 4}, MarkPlace::FullSize},
        {"narrow but tall (丨)", {0, 2, 4, 36}, MarkPlace::FullSize},
        {"full stop low in the line", {0, 30, 9, 9}, MarkPlace::Bottom},
        {"comma low in the line", {0, 28, 6, 11}, MarkPlace::Bottom},
        {"quotes high in the line", {0, 3, 14, 10}, MarkPlace::Top},
        {"dot at mid height", {0, 17, 6, 6}, MarkPlace::Middle},
    };
    for (const PlaceCase& c : cases) {
        // The arguments are the ink box, the estimated character size (36) and the line height
        // (40).
        EXPECT_EQ(PlaceInLine(c.ink, 36, 40), c.expected) << c.what;
    }
    // The same box as the full stop, but a size estimate of 0 leaves nothing to compare against,
    // so the cut is taken as a character and not as a small mark.
    EXPECT_EQ(PlaceInLine({0, 30, 9, 9}, 0, 40), MarkPlace::FullSize) << "no size estimate";
}

TEST(MarkPosition, CandidatesAreThoseThatCanSitThere) {
    // Each label is a raw two-byte string, named by the mark its variable stands for.
    const std::string comma = "\xA3\xAC", stop = "\xA1\xA3", quote = "\xA1\xAF", dot = "\xA1\xA4";
    const std::string letterO = "\xA3\xEF", one = "\xD2\xBB";  // ｏ 一
    // Ranked by ascending distance, so letterO is the best reading and stop the worst.
    const std::vector<OcrCandidate> ranked = {{letterO, 0.10}, {quote, 0.12}, {one, 0.15},
                                              {comma, 0.20},   {dot, 0.22},   {stop, 0.30}};
    // Copies the full ranked list on each call, so no call sees another call's filtering, and
    // returns the surviving labels in order.
    auto kept = [&](MarkPlace place, int limit) {
        std::vector<OcrCandidate> c = ranked;
        KeepCandidatesFor(place, c, limit);
        std::vector<std::string> labels;
        for (const OcrCandidate& x : c) labels.push_back(x.label);
        return labels;
    };
    // At the bottom only comma and stop survive, in their ranked order; the dot at 0.22 is dropped
    // even though it sits between them.
    EXPECT_EQ(kept(MarkPlace::Bottom, 5), (std::vector<std::string>{comma, stop}));
    EXPECT_EQ(kept(MarkPlace::Middle, 5), (std::vector<std::string>{comma, stop}));
    // High in the line only the quote can sit there.
    EXPECT_EQ(kept(MarkPlace::Top, 5), (std::vector<std::string>{quote}));
    // A character-sized cut is no small mark, the middle dot included.
    EXPECT_EQ(kept(MarkPlace::FullSize, 5), (std::vector<std::string>{letterO, one}));
    // The limit cuts the full-size list after the best survivor.
    EXPECT_EQ(kept(MarkPlace::FullSize, 1), (std::vector<std::string>{letterO}));
    // A limit of 0 empties the list.
    EXPECT_TRUE(kept(MarkPlace::Top, 0).empty());
    // The full-width full stop is never read: a small 。 blurs into it.
    const std::string fullWidthStop = "\xA3\xAE";
    // The full-width stop ranks first here, so the test shows it is removed and not merely pushed
    // down.
    std::vector<OcrCandidate> stops = {{fullWidthStop, 0.1}, {stop, 0.2}};
    KeepCandidatesFor(MarkPlace::Bottom, stops, 5);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].label, stop);
    // At character size as well the full-width stop is dropped and the next reading moves to the
    // front.
    stops = {{fullWidthStop, 0.1}, {one, 0.2}};
    KeepCandidatesFor(MarkPlace::FullSize, stops, 5);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].label, one);
}

TEST(MarkPosition, ALowMarkReadOnlyAsOtherMarksIsTheComma) {
    const std::string comma = "\xA3\xAC", stop = "\xA1\xA3", dot = "\xA1\xA4";
    const std::string openQuote = "\xA1\xAE", fullWidthStop = "\xA3\xAE", one = "\xD2\xBB";
    // Takes the list by value and filters it with a limit of 5, returning what is left.
    auto kept = [](MarkPlace place, std::vector<OcrCandidate> c) {
        KeepCandidatesFor(place, c, 5);
        return c;
    };
    // A blurred light comma normalised: a dot, a quote, the full-width stop.
    for (const std::string& read : {dot, openQuote, fullWidthStop}) {
        for (MarkPlace place : {MarkPlace::Bottom, MarkPlace::Middle}) {
            // The non-mark reading ranks better at 0.2, yet the result is a single comma carrying
            // 0.25, the distance of the small-mark reading it replaces.
            const std::vector<OcrCandidate> c = kept(place, {{one, 0.2}, {read, 0.25}});
            ASSERT_EQ(c.size(), 1u);
            EXPECT_EQ(c[0].label, comma);
            EXPECT_DOUBLE_EQ(c[0].distance, 0.25);
        }
    }
    // A low mark the reading offers keeps its own distance; no other is renamed.
    std::vector<OcrCandidate> c = kept(MarkPlace::Bottom, {{dot, 0.2}, {stop, 0.3}});
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].label, stop);
    EXPECT_DOUBLE_EQ(c[0].distance, 0.3);
    // High in the line a dot is no quote, and a reading with no small mark
    // gives no comma.
    EXPECT_TRUE(kept(MarkPlace::Top, {{dot, 0.2}}).empty());
    EXPECT_TRUE(kept(MarkPlace::Bottom, {{one, 0.2}}).empty());
    // At character size the dot reading is simply dropped.
    const std::vector<OcrCandidate> character = kept(MarkPlace::FullSize, {{dot, 0.1}, {one, 0.2}});
    ASSERT_EQ(character.size(), 1u);
    EXPECT_EQ(character[0].label, one);
}

// The mask ink's width decides the reading. With a character size of 17 a ring must be at least 5
// pixels wide, so 6×6 and 5×5 become a stop, while a 4-pixel-wide block or a 3×5 dot with a tail
// becomes a comma.
TEST(MarkPosition, StopAndCommaByTheirInk) {
    const std::string comma = "\xA3\xAC", stop = "\xA1\xA3", other = "\xD2\xBB";
    struct Case {
        const char* what;
        int width, height;
        std::string read, expected;
    };
    // Characters about 17 pixels in size: a ring is 5 pixels wide or more.
    const Case cases[] = {
        {"dot and tail read as a stop", 3, 5, stop, comma},
        {"ring read as a comma", 6, 6, comma, stop},
        {"ring just wide enough", 5, 5, comma, stop},
        {"square dot too narrow for a ring", 4, 4, comma, comma},
        {"narrow square dot read as a stop", 4, 4, stop, stop},
        {"between the shapes", 5, 6, comma, comma},
        {"not a mark", 3, 5, other, other},
    };
    for (const Case& c : cases) {
        // A 12×10 mask holding one filled block at (2, 3). The largest block (6×6) ends at column
        // 8 and row 9, so every case fits inside the mask.
        cv::Mat mask = cv::Mat::zeros(12, 10, CV_8UC1);
        mask(cv::Rect(2, 3, c.width, c.height)) = 255;
        // The second reading is the other mark at a worse distance, so the test can see whether it
        // is removed.
        const std::string alternative = c.read == comma ? stop : comma;
        std::vector<OcrCandidate> candidates = {{c.read, 0.2}, {alternative, 0.3}};
        // 17 is the character size that sets the ring width threshold.
        TellStopFromComma(mask, 17, candidates);
        ASSERT_FALSE(candidates.empty()) << c.what;
        EXPECT_EQ(candidates.front().label, c.expected) << c.what;
        // A relabelled front keeps the best distance, 0.2, and not the 0.3 of the reading it now
        // carries.
        EXPECT_DOUBLE_EQ(candidates.front().distance, 0.2) << c.what;
        if (c.expected != c.read && c.read != other) {
            // The reading ruled out is gone, so no context brings it back.
            EXPECT_EQ(candidates.size(), 1u) << c.what;
        }
    }
}

// Two parts stacked in a mask. The height of the lower part decides: a 4-row lower dot equal to
// the upper one makes a colon, and a 7-row part with a tail makes a semicolon, whichever way the
// mark was read.
TEST(MarkPosition, ColonAndSemicolonByTheirLowerPart) {
    const std::string colon = "\xA3\xBA", semicolon = "\xA3\xBB", other = "\xD2\xBB";
    // A 4 x 4 dot above a dot of `lowerHeight` rows.
    auto mark = [](int lowerHeight) {
        // A 20×6 mask with the upper dot at rows 1 to 4 and the lower part from row 10. Rows 5 to
        // 9 stay empty, so the two parts never touch.
        cv::Mat m = cv::Mat::zeros(20, 6, CV_8UC1);
        m(cv::Rect(1, 1, 4, 4)) = 255;
        m(cv::Rect(1, 10, 4, lowerHeight)) = 255;
        return m;
    };
    struct Case {
        int lowerHeight;
        std::string read, expected;
    };
    const Case cases[] = {
        {4, semicolon, colon},     {4, colon, colon}, {7, colon, semicolon},
        {7, semicolon, semicolon}, {7, other, other},
    };
    for (const Case& c : cases) {
        // A non-mark reading is put second so the front can be checked. Its label stays "other"
        // when the first reading was not a colon or semicolon.
        std::vector<OcrCandidate> candidates = {{c.read, 0.15}, {other, 0.2}};
        TellColonFromSemicolon(mark(c.lowerHeight), candidates);
        ASSERT_FALSE(candidates.empty());
        EXPECT_EQ(candidates.front().label, c.expected) << c.lowerHeight;
        // Relabelling keeps the front's distance of 0.15.
        EXPECT_DOUBLE_EQ(candidates.front().distance, 0.15);
    }
    // One part only: left alone.
    std::vector<OcrCandidate> candidates = {{semicolon, 0.15}};
    // A single 4×15 block is one connected part, so there is no lower part to measure and the
    // semicolon reading stands.
    cv::Mat single = cv::Mat::zeros(20, 6, CV_8UC1);
    single(cv::Rect(1, 1, 4, 15)) = 255;
    TellColonFromSemicolon(single, candidates);
    EXPECT_EQ(candidates.front().label, semicolon);
}

}  // namespace
}  // namespace velmora
