/*
 * Shared tools for the results tests. A scoped HOME switch points HOME at a new temporary folder
 * for the life of the object, then restores it and deletes the folder. makeFullResult sets each
 * field that expectSameResult compares to a distinct value, with text full of quotes, angle
 * brackets, ampersands, tabs, line breaks and non-ASCII UTF-8. A result that survives a write and
 * read is therefore shown to keep every field. runProgram starts a child process and returns its
 * exit code, or -1 if it could not start.
 */
#include "ResultsTestHelpers.h"

#include <cstdlib>

ScopedTemporaryHome::ScopedTemporaryHome()
    : previousHome (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
      home (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorvane-results-home", ""))
{
    // The folder is created before HOME points to it, so code that reads HOME finds an existing
    // folder.
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

// HOME is restored first, and only then is the temporary folder removed with everything written
// into it.
ScopedTemporaryHome::~ScopedTemporaryHome()
{
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    home.deleteRecursively();
}

RtlResult makeFullResult()
{
    RtlResult r;
    // The milliseconds part is not zero, so a round trip that keeps only whole seconds fails the
    // comparison.
    r.dateTime = juce::Time (1'685'793'909'123LL);
    // The quotes, angle brackets, ampersand and apostrophe are characters that need escaping in
    // XML and in quoted text fields.
    r.deviceTypeName = "ALSA <\"raw\"> & 'plug'";
    r.deviceName = juce::String (juce::CharPointer_UTF8 ("Fireface Überall, \"Live\" \xe2\x80\x93 Studio \xf0\x9f\x8e\xa7"));
    r.measurementType = 2;
    // A fractional rate checks that the sample rate is not rounded to an integer on the way
    // through.
    r.sampleRateHz = 44100.5;
    r.bufferSizeSamples = 256;
    r.deviceInputLatencySamples = 301;
    r.deviceOutputLatencySamples = 302;
    r.coreAudioDeviceInputLatency = 11;
    r.coreAudioDeviceOutputLatency = 12;
    r.coreAudioInputSafetyOffset = 13;
    r.coreAudioOutputSafetyOffset = 14;
    r.coreAudioInputBufferFrameSize = 15;
    r.coreAudioOutputBufferFrameSize = 16;
    r.coreAudioInputStreamLatency = 17;
    r.coreAudioOutputStreamLatency = 18;
    r.latencySamples = 1234;
    r.returnLevelDb = -12.3f;
    // Many digits, compared exactly below, check that the stored text keeps the float's full
    // precision.
    r.noiseFloorDb = -97.123456f;
    r.correlationFactor = 17.26f;
    r.validMeasurement = true;
    // Each flag is true here, so a round trip that writes or reads one as false fails the
    // comparison.
    r.deviceRestarted = true;
    r.deviceStopped = true;
    r.deviceError = true;
    r.numInputs = 3;
    r.numOutputs = 5;
    r.activeInput = juce::String (juce::CharPointer_UTF8 ("capture_2 \xc3\xa9"));
    r.bitDepth = 24;
    r.xRunOccurred = true;
    r.suspectResult = true;
    r.extendedMode = true;
    // The note holds a tab, a line break, a semicolon and quotes, all of which a line-based text
    // format must escape or quote.
    r.notes = juce::String (juce::CharPointer_UTF8 ("Cable \"A\", then <B> & C;\ttab\nsecond line, na\xc3\xafve"));
    return r;
}

// e is the expected result and a is the one read back. Floats are compared exactly, and the time
// is compared in milliseconds.
void expectSameResult (const RtlResult& e, const RtlResult& a)
{
    EXPECT_EQ (e.dateTime.toMilliseconds(), a.dateTime.toMilliseconds());
    EXPECT_EQ (e.deviceTypeName, a.deviceTypeName);
    EXPECT_EQ (e.deviceName, a.deviceName);
    EXPECT_EQ (e.measurementType, a.measurementType);
    EXPECT_EQ (e.sampleRateHz, a.sampleRateHz);
    EXPECT_EQ (e.bufferSizeSamples, a.bufferSizeSamples);
    EXPECT_EQ (e.deviceInputLatencySamples, a.deviceInputLatencySamples);
    EXPECT_EQ (e.deviceOutputLatencySamples, a.deviceOutputLatencySamples);
    EXPECT_EQ (e.coreAudioDeviceInputLatency, a.coreAudioDeviceInputLatency);
    EXPECT_EQ (e.coreAudioDeviceOutputLatency, a.coreAudioDeviceOutputLatency);
    EXPECT_EQ (e.coreAudioInputSafetyOffset, a.coreAudioInputSafetyOffset);
    EXPECT_EQ (e.coreAudioOutputSafetyOffset, a.coreAudioOutputSafetyOffset);
    EXPECT_EQ (e.coreAudioInputBufferFrameSize, a.coreAudioInputBufferFrameSize);
    EXPECT_EQ (e.coreAudioOutputBufferFrameSize, a.coreAudioOutputBufferFrameSize);
    EXPECT_EQ (e.coreAudioInputStreamLatency, a.coreAudioInputStreamLatency);
    EXPECT_EQ (e.coreAudioOutputStreamLatency, a.coreAudioOutputStreamLatency);
    EXPECT_EQ (e.latencySamples, a.latencySamples);
    EXPECT_EQ (e.returnLevelDb, a.returnLevelDb);
    EXPECT_EQ (e.noiseFloorDb, a.noiseFloorDb);
    EXPECT_EQ (e.correlationFactor, a.correlationFactor);
    EXPECT_EQ (e.validMeasurement, a.validMeasurement);
    EXPECT_EQ (e.deviceRestarted, a.deviceRestarted);
    EXPECT_EQ (e.deviceStopped, a.deviceStopped);
    EXPECT_EQ (e.deviceError, a.deviceError);
    EXPECT_EQ (e.numInputs, a.numInputs);
    EXPECT_EQ (e.numOutputs, a.numOutputs);
    EXPECT_EQ (e.activeInput, a.activeInput);
    EXPECT_EQ (e.bitDepth, a.bitDepth);
    EXPECT_EQ (e.xRunOccurred, a.xRunOccurred);
    EXPECT_EQ (e.suspectResult, a.suspectResult);
    EXPECT_EQ (e.extendedMode, a.extendedMode);
    EXPECT_EQ (e.notes, a.notes);
}

int runProgram (const juce::StringArray& arguments, juce::String* output)
{
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    // Output is read to its end before waiting, so the 60-second wait starts only once the program
    // has closed its output.
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);

    // The output pointer may be null when the caller only needs the exit code.
    if (output != nullptr)
        *output = text;

    return (int) process.getExitCode();
}
