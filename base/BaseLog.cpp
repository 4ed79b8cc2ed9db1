/*
 * Passes each line to an atomically held sink, loaded once per call so that the pointer tested is
 * the one called.
 */
#include "base/BaseLog.h"

#include <atomic>

namespace
{
std::atomic<tBaseLogSink> s_Sink{nullptr};
}

void SetBaseLogSink(tBaseLogSink sink)
{
    s_Sink.store(sink);
}

void BaseLog(const cString& message, int level)
{
    tBaseLogSink sink = s_Sink.load();
    if (sink) sink(message.CStr(), level);
}
