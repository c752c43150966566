// What one measurement writes to the debug log: four lines per channel, in order, worded
// exactly, with the correlation chart's maximum at position 101; then the loop-back channel's
// latency to a fraction of a sample, and the unreported latency.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

#include <regex>

TEST (MeasurementLog, ATwoChannelMeasurementWritesFourLinesPerChannel)
{
    EngineTestRig rig;
    rig.setLoopback (300);
    const auto result = rig.measure();
    ASSERT_TRUE (result.validMeasurement);

    // Four lines per channel, the sub-sample figure, then what the result says of the latency the
    // driver leaves out.
    const auto lines = rig.log.linesStartingWith ("RTL Measurement: ");
    ASSERT_EQ (lines.size(), 10) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[8], juce::String (juce::CharPointer_UTF8 ("RTL Measurement: Ch = 0, sub-sample RTL = 300.000 \xc2\xb1 0.002 samples (95 %)")));
    EXPECT_EQ (lines[9], "RTL Measurement: The driver reports exactly the round trip that the loop takes.");

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto prefix = "RTL Measurement: Ch = " + juce::String (ch);
        const auto& levels = lines[ch * 4];
        const auto& correlation = lines[ch * 4 + 1];
        const auto& measured = lines[ch * 4 + 2];
        const auto& chartLine = lines[ch * 4 + 3];

        EXPECT_TRUE (std::regex_match (levels.toStdString(),
                                       std::regex (R"(RTL Measurement: Auto-correlation detection method, reported RTL = 300, )"
                                                   R"(return level = -?0\.0dB, noise floor = -250\.0dB)")))
            << levels;

        EXPECT_TRUE (std::regex_match (correlation.toStdString(),
                                       std::regex ("RTL Measurement: Ch = " + std::to_string (ch)
                                                   + R"(, correlation avg = -?\d+\.\d{5}, correlation peak = 50\.1\d{4}, )"
                                                     R"(correlation peak index = 301, number of peaks = 1, )"
                                                     R"(test pattern start = 6050, test pattern length = 200)")))
            << correlation;

        EXPECT_EQ (measured, prefix + ", measured RTL = 300");

        ASSERT_TRUE (chartLine.startsWith (prefix + ", correlation chart: | ")) << chartLine;
        ASSERT_TRUE (chartLine.endsWith (" |"));
        const auto chart = chartLine.fromFirstOccurrenceOf (": | ", false, false).dropLastCharacters (2);
        EXPECT_EQ (chart.length(), 200);
        EXPECT_EQ (chart[101], (juce::juce_wchar) 0x2588) << chart;
        EXPECT_EQ (chart.indexOfChar ((juce::juce_wchar) 0x2588), 101);
        EXPECT_EQ (chart.lastIndexOfChar ((juce::juce_wchar) 0x2588), 101);
    }
}

TEST (MeasurementLog, AFailedChannelChartsItsWholeWindow)
{
    EngineTestRig rig;
    juce::BigInteger first;
    first.setBit (0);
    rig.setLoopback (300, 1.0f, first);
    rig.measure();

    const auto lines = rig.log.linesStartingWith ("RTL Measurement: Ch = 1");
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].contains (", correlation peak index = -1, number of peaks = 0,")) << lines[0];
    EXPECT_EQ (lines[1], "RTL Measurement: Ch = 1, correlation failed - no RTL measurement");

    // A silent input: the window of 5 x 300 + 201 samples, all blank.
    EXPECT_EQ (lines[2], "RTL Measurement: Ch = 1, correlation chart: | " + juce::String::repeatedString (" ", 1701) + " |");
}

TEST (MeasurementLog, WriteMeasurementLogPrefixesOneLine)
{
    LogCapture log;
    SweepTester::writeMeasurementLog ("hello");
    EXPECT_EQ (log.getLines(), juce::StringArray ("RTL Measurement: hello"));
}
