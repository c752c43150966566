#!/usr/bin/env python3
"""Reads the console program's CSV as a spreadsheet import would (Python's csv module, blanks after
the commas skipped) and compares every line with the JSON of the same results.

Usage: compare_csv_with_json.py RESULTS.csv RESULTS.json"""
import csv
import json
import sys

MEASUREMENT_TYPES = {0: "None", 1: "Electric", 2: "Acoustic", 3: "Correlation"}


def flag(value):
    return "True" if value else "False"


def measured(r, text):
    return text if r["validMeasurement"] else "N/A"


# Column title -> the expected CSV text of a JSON result.
EXPECTED = {
    "Type": lambda r: r["deviceTypeName"],
    "Device": lambda r: r["deviceName"],
    "Measurement Type": lambda r: MEASUREMENT_TYPES.get(r["measurementType"], ""),
    "Input Channel": lambda r: r["activeInput"],
    "Bit Depth": lambda r: str(r["bitDepth"]),
    "Buffer Size": lambda r: str(r["bufferSizeSamples"]),
    "Reported Input Latency": lambda r: str(r["deviceInputLatencySamples"]),
    "Reported Output Latency": lambda r: str(r["deviceOutputLatencySamples"]),
    "CoreAudio Input Device Latency": lambda r: str(r["coreAudioDeviceInputLatency"]),
    "CoreAudio Output Device Latency": lambda r: str(r["coreAudioDeviceOutputLatency"]),
    "CoreAudio Input Safety Offset": lambda r: str(r["coreAudioInputSafetyOffset"]),
    "CoreAudio Output Safety Offset": lambda r: str(r["coreAudioOutputSafetyOffset"]),
    "CoreAudio Input Buffer Frame Size": lambda r: str(r["coreAudioInputBufferFrameSize"]),
    "CoreAudio Output Buffer Frame Size": lambda r: str(r["coreAudioOutputBufferFrameSize"]),
    "CoreAudio Input Stream Latency": lambda r: str(r["coreAudioInputStreamLatency"]),
    "CoreAudio Output Stream Latency": lambda r: str(r["coreAudioOutputStreamLatency"]),
    "Reported RTL": lambda r: str(r["deviceInputLatencySamples"] + r["deviceOutputLatencySamples"]),
    "Measured RTL": lambda r: measured(r, str(r["latencySamples"])),
    "Measured RTL (ms)": lambda r: measured(r, "%.3f" % (r["latencySamples"] * 1000.0 / r["sampleRateHz"])),
    "Return Level": lambda r: "%.1f" % r["returnLevelDb"],
    "Noise Floor": lambda r: "%.1f" % r["noiseFloorDb"],
    "Correlation Factor": lambda r: "%.1f" % r["correlationFactor"],
    "Valid": lambda r: flag(r["validMeasurement"]),
    "Device Restarted": lambda r: flag(r["deviceRestarted"]),
    "Device Stopped": lambda r: flag(r["deviceStopped"]),
    "Device Error": lambda r: flag(r["deviceError"]),
    "Suspect Result": lambda r: flag(r["suspectResult"]),
    "Audio Glitch": lambda r: flag(r["xRunOccurred"]),
    "Num Inputs": lambda r: str(r["numInputs"]),
    "Num Outputs": lambda r: str(r["numOutputs"]),
    "Num I/O": lambda r: str(r["numInputs"] + r["numOutputs"]),
    "Notes": lambda r: r["notes"],
    "Extended Mode": lambda r: flag(r["extendedMode"]),
}


def main():
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        lines = list(csv.reader(f, skipinitialspace=True))
    with open(sys.argv[2], encoding="utf-8") as f:
        results = json.load(f)["results"]

    problems = []
    for number, line in enumerate(lines, 1):
        if len(line) != 35:
            problems.append("line %d has %d fields" % (number, len(line)))

    header, rows = lines[0], lines[1:]
    if len(rows) != len(results):
        problems.append("%d CSV lines for %d JSON results" % (len(rows), len(results)))

    for number, (row, result) in enumerate(zip(rows, results), 2):
        fields = dict(zip(header, row))
        if not fields.get("Date/Time"):
            problems.append("line %d: no date" % number)
        if float(fields["Sample Rate"]) != result["sampleRateHz"]:
            problems.append("line %d: Sample Rate %s, JSON %r" % (number, fields["Sample Rate"], result["sampleRateHz"]))
        for title, expected in EXPECTED.items():
            want = expected(result)
            if fields.get(title) != want:
                problems.append("line %d: %s is %r, JSON says %r" % (number, title, fields.get(title), want))

    checked = set(EXPECTED) | {"Date/Time", "Sample Rate"}
    if set(header) != checked:
        problems.append("columns not compared: %s" % sorted(set(header) - checked))

    if problems:
        print("\n".join(problems))
        return 1

    print("%d lines of 35 fields, every value as in the JSON" % len(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
