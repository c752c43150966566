#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

/** Each benchmark's best time per iteration over its repetitions: the machines these run on
    are shared, and the least disturbed repetition is the one to compare. */
struct BestTimes
{
    void add (const std::vector<benchmark::BenchmarkReporter::Run>& runs)
    {
        for (auto& run : runs)
        {
            if (run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration || run.error_occurred)
                continue;

            auto [it, isNew] = times.emplace (run.run_name.function_name, run.GetAdjustedRealTime());
            if (! isNew)
                it->second = std::min (it->second, run.GetAdjustedRealTime());
        }
    }

    std::map<std::string, double> times;
};
