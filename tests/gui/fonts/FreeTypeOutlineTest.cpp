/*
 * Builds FreeType outlines by hand, runs each through FreeTypeFace::convertOutline and compares
 * the resulting path's string with a juce::Path built from the expected subpath, line, quadratic,
 * cubic and close calls. Outline collects points, tags and contour ends in parallel vectors
 * through chained calls, and its get() lends those vectors to an FT_Outline, so an Outline must
 * stay alive and unchanged while the raw outline is in use. The cases cover where a contour starts
 * for each kind of first point, implied on-curve midpoints between conics, cubic pairs, several
 * contours, malformed outlines and an empty one.
 */
#include <gtest/gtest.h>

#include "gui/fonts/FreeTypeFace.h"

#include <vector>

namespace
{
// Short names for the three FreeType tag values, so each test outline reads as one point call per
// point.
constexpr char on = FT_CURVE_TAG_ON;
constexpr char conic = FT_CURVE_TAG_CONIC;
constexpr char cubic = FT_CURVE_TAG_CUBIC;

/** A hand-made FreeType outline: points with their tags, and the last point of each contour. */
struct Outline
{
    // The three vectors line up by index: points[i] has tags[i], and contourEnds holds indices
    // into both.
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contourEnds;

    // Appends a point and its tag together, which keeps the two vectors the same length, and
    // returns the outline so calls chain.
    Outline& point (FT_Pos x, FT_Pos y, char tag)
    {
        points.push_back ({ x, y });
        tags.push_back (tag);
        return *this;
    }

    Outline& endContour()
    {
        // Records the index of the newest point as the end of the current contour, so it must
        // follow that contour's last point.
        contourEnds.push_back ((short) (points.size() - 1));
        return *this;
    }

    FT_Outline get()
    {
        // Zero-initialised so every field not set below, such as the flags, starts at zero.
        FT_Outline outline {};
        outline.n_points = (short) points.size();
        outline.n_contours = (short) contourEnds.size();
        // These are borrowed pointers into this object's vectors; they stop being valid once the
        // Outline is destroyed or a vector grows.
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = contourEnds.data();
        return outline;
    }
};

/** The path a converted outline should produce, spelled out with the framework's path calls. */
juce::String convert (Outline outline)
{
    juce::Path path;
    // raw points into the by-value parameter, which lives until this function returns, so the
    // borrowed arrays outlast the conversion.
    const auto raw = outline.get();

    // A rejection comes back as a fixed string, so a test checks rejection and path output with
    // the same string comparison.
    if (! FreeTypeFace::convertOutline (raw, path))
        return "rejected";

    return path.toString();
}
} // namespace

TEST (FreeTypeOutline, OnCurveStartGivesStraightLinesAndACloseBackToTheStart)
{
    juce::Path expected;
    expected.startNewSubPath (0, 0);
    expected.lineTo (10, 0);
    expected.lineTo (10, 10);
    expected.closeSubPath();

    // The edge from (10, 10) back to (0, 0) is not a lineTo: the conversion is expected to end the
    // contour with a close.
    EXPECT_EQ (convert (Outline().point (0, 0, on).point (10, 0, on).point (10, 10, on).endContour()), expected.toString());
}

TEST (FreeTypeOutline, ConicStartBeginsAtAnOnCurveLastPoint)
{
    juce::Path expected;
    expected.startNewSubPath (10, 0);
    expected.quadraticTo (0, 10, 10, 10);
    expected.closeSubPath();

    // The first point is a conic control, so the contour starts at the on-curve last point (10,
    // 0); the control (0, 10) then bends the curve to (10, 10), and the close brings it back.
    EXPECT_EQ (convert (Outline().point (0, 10, conic).point (10, 10, on).point (10, 0, on).endContour()), expected.toString());
}

TEST (FreeTypeOutline, ConicStartBetweenTwoControlPointsBeginsAtTheirMidpoint)
{
    // Integer halves: (0 + 11) / 2 = 5.
    juce::Path expected;
    expected.startNewSubPath (5, 5);
    expected.quadraticTo (0, 0, 10, 0);
    expected.quadraticTo (11, 11, 5, 5);
    expected.closeSubPath();

    // First and last points are both conic, so the start is their midpoint (5, 5); the curve runs
    // through (0, 0) to (10, 0), then through (11, 11) back to the start.
    EXPECT_EQ (convert (Outline().point (0, 0, conic).point (10, 0, on).point (11, 11, conic).endContour()), expected.toString());
}

TEST (FreeTypeOutline, ConsecutiveConicsImplyAnOnCurveMidpoint)
{
    juce::Path expected;
    expected.startNewSubPath (0, 0);
    expected.quadraticTo (10, 0, 10, 5);
    expected.quadraticTo (10, 10, 0, 10);
    expected.closeSubPath();

    // The conics at (10, 0) and (10, 10) have an on-curve point between them at their midpoint
    // (10, 5), which ends the first quadratic and starts the second.
    EXPECT_EQ (convert (Outline().point (0, 0, on).point (10, 0, conic).point (10, 10, conic).point (0, 10, on).endContour()),
               expected.toString());
}

TEST (FreeTypeOutline, TwoCubicControlPointsMakeACubicSegment)
{
    juce::Path expected;
    expected.startNewSubPath (0, 0);
    expected.cubicTo (3, 10, 7, 10, 10, 0);
    expected.closeSubPath();

    // Two cubic-tagged points between on-curve points are the two controls of one cubic segment.
    EXPECT_EQ (convert (Outline().point (0, 0, on).point (3, 10, cubic).point (7, 10, cubic).point (10, 0, on).endContour()),
               expected.toString());

    // At the end of the contour the cubic runs back to the start.
    juce::Path wrapping;
    wrapping.startNewSubPath (0, 0);
    wrapping.lineTo (10, 0);
    wrapping.cubicTo (10, 10, 0, 10, 0, 0);
    wrapping.closeSubPath();

    // Here the cubic pair is last in the contour, so its end point is the contour's first point
    // (0, 0).
    EXPECT_EQ (convert (Outline().point (0, 0, on).point (10, 0, on).point (10, 10, cubic).point (0, 10, cubic).endContour()),
               wrapping.toString());
}

TEST (FreeTypeOutline, EachContourIsASubPathOfItsOwn)
{
    juce::Path expected;
    expected.startNewSubPath (0, 0);
    expected.lineTo (4, 0);
    expected.lineTo (4, 4);
    expected.closeSubPath();
    expected.startNewSubPath (10, 10);
    expected.quadraticTo (20, 10, 20, 20);
    expected.closeSubPath();

    EXPECT_EQ (convert (Outline()
                            .point (0, 0, on)
                            .point (4, 0, on)
                            .point (4, 4, on)
                            .endContour()
                            .point (10, 10, on)
                            .point (20, 10, conic)
                            .point (20, 20, on)
                            .endContour()),
               expected.toString());
}

// Each case is malformed in a way that makes conversion report failure instead of producing a
// partial path.
TEST (FreeTypeOutline, OutlinesFreeTypeWouldRejectAreRejected)
{
    const struct
    {
        const char* what;
        Outline outline;
    } cases[] = {
        { "cubic start", Outline().point (0, 0, cubic).point (5, 5, cubic).point (10, 0, on).endContour() },
        { "single cubic", Outline().point (0, 0, on).point (5, 5, cubic).point (10, 0, on).endContour() },
        { "single cubic at the end", Outline().point (0, 0, on).point (10, 0, on).point (5, 5, cubic).endContour() },
        { "cubic after conic", Outline().point (0, 0, on).point (5, 5, conic).point (6, 6, cubic).point (7, 7, cubic).point (10, 0, on).endContour() },
        { "unknown tag", Outline().point (0, 0, on).point (5, 5, 3).point (10, 0, on).endContour() },
        { "contour end beyond the points", Outline().point (0, 0, on).point (5, 5, on).endContour().point (6, 6, on) },
    };

    for (const auto& c : cases)
    {
        // A copy, because the cases are const and one of them is changed below.
        auto outline = c.outline;

        // endContour can only record an index that exists, so the out-of-range end, 7 for an
        // outline of three points, is pushed directly.
        if (juce::String (c.what) == "contour end beyond the points")
            outline.contourEnds.push_back (7);

        EXPECT_EQ (convert (outline), "rejected") << c.what;
    }
}

TEST (FreeTypeOutline, AnEmptyOutlineIsAnEmptyPath)
{
    // No points and no contours convert to a path with nothing in it, not to a rejection.
    EXPECT_EQ (convert (Outline()), juce::Path().toString());
}
