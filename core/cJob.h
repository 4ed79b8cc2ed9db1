// One queued request for a worker: a command line (owner "Job", the request's id and the parameter text
// parsed as a line) and the worker it is for. The job handler owns queued jobs; the worker is not owned.
#pragma once

#include "core/cCommand.h"

class cWorker;

class cJob : public cCommand
{
public:
    cJob(cWorker* worker, int id, const cString& parameters);

    void Run(); // the worker's DoJob with this job
    cWorker* GetWorker() const { return worker; }

private:
    cWorker* worker; // not owned
};
