/*
 * Provides sample results, a field-by-field comparison, a child-process runner and a reader of
 * what a start would load from an archive. expectSameResult walks storedResultFields, so a field
 * added to that table is compared here with no change. readStoredResults takes the archive's rows
 * first, then the rows its journal recovers, which is the order in which a start sees them.
 */
#include "ResultTestTools.h"

#include "results/archive/ArchiveReader.h"
#include "results/archive/ResultJournal.h"

#include "results/record/ResultFields.h"

#include <cstdlib>

RtlResult validResult()
{
    // Only the fields listed below are set; all others keep their defaults.
    RtlResult r;
    r.deviceTypeName = "ASIO";
    r.sampleRateHz = 48000.0;
    r.bufferSizeSamples = 128;
    r.deviceInputLatencySamples = 200;
    r.deviceOutputLatencySamples = 250;
    r.latencySamples = 480;
    r.returnLevelDb = -6.04f;
    r.noiseFloorDb = -96.26f;
    r.validMeasurement = true;
    return r;
}

RtlResult makeFullResult()
{
    RtlResult r;
    r.dateTime = juce::Time (1'685'793'909'123LL);
    // Quotes, angle brackets, ampersands, apostrophes and characters beyond ASCII, so that any
    // escaping or encoding done by storage is exercised.
    r.deviceTypeName = "ALSA <\"raw\"> & 'plug'";
    r.deviceName = juce::String (juce::CharPointer_UTF8 ("Fireface Überall, \"Live\" \xe2\x80\x93 Studio \xf0\x9f\x8e\xa7"));
    r.measurementType = 2;
    // A fractional sample rate and a noise floor with six decimals show up storage that rounds.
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
    r.noiseFloorDb = -97.123456f;
    r.correlationFactor = 17.26f;
    r.validMeasurement = true;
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
    // A tab and a newline inside the notes test storage of multi-line text.
    r.notes = juce::String (juce::CharPointer_UTF8 ("Cable \"A\", then <B> & C;\ttab\nsecond line, na\xc3\xafve"));
    r.latencyFractionalSamples = 1234.3712890625;
    r.latencyUncertaintySamples = 0.0173;
    r.bufferSizeChangedToSamples = 1024;
    r.sampleRateChangedToHz = 44100.0;
    return r;
}

void expectSameResult (const RtlResult& e, const RtlResult& a)
{
    for (const auto& field : storedResultFields())
    {
        // field.member is a variant of member pointers; the generic lambda is instantiated once
        // for each member type, so the comparison is chosen at compile time.
        std::visit ([&] (auto member) {
            // Times are compared as millisecond counts, so two instants match only to the
            // millisecond.
            if constexpr (std::is_same_v<std::decay_t<decltype (e.*member)>, juce::Time>)
                EXPECT_EQ ((e.*member).toMilliseconds(), (a.*member).toMilliseconds()) << field.name;
            else
                EXPECT_EQ (e.*member, a.*member) << field.name;
        },
                    field.member);
    }
}

int runProgram (const juce::StringArray& arguments, juce::String* output)
{
    juce::ChildProcess process;

    // Returns -1 when the program cannot start; standard error is read along with standard output.
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    // The output is read to its end before waiting, so the child cannot stall on a full pipe while
    // it is being waited on.
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);

    if (output != nullptr)
        *output = text;

    return (int) process.getExitCode();
}

std::vector<RtlResult> readStoredResults (const juce::File& archive)
{
    std::vector<RtlResult> stored;

    for (auto& row : ArchiveReader::readFile (archive).rows)
        stored.push_back (*row.result);

    // Read as a start reads it; only a line cut short would be changed (cut off).
    ResultJournal journal (archive);
    auto recovered = journal.recover (ResultJournal::identify (archive));

    // Rows from a journal that identifies another archive are left out.
    if (recovered.belongsToArchive)
        for (auto& row : recovered.rows)
            stored.push_back (*row.result);

    return stored;
}
