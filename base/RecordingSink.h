#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/LoadInterfaces.h"

namespace tessary {

// A sink that keeps the log and the status a load shows: the tests'.
struct RecordingSink : LoadSink {
    std::vector<std::string> log;
    std::string status;
    int eventPoints = 0;

    void ClearLog() override { log.clear(); }
    void SetStatusText(std::string_view text) override { status = text; }
    void LogLine(std::string_view line) override { log.emplace_back(line); }
    void ProcessEvents() override { ++eventPoints; }
};

}  // namespace tessary
