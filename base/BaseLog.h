// Where the base library reports: a sink that the console installs at start-up, so that base needs
// nothing of core. Without a sink the lines are dropped, as every log line is before the console exists.
#pragma once

#include "base/cString.h"

typedef void (*tBaseLogSink)(const char* message, int level);

void SetBaseLogSink(tBaseLogSink sink); // null removes it
void BaseLog(const cString& message, int level);
