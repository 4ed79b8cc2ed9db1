/*
 * Parses a request into command form and hands it to its worker, if any.
 */
#include "core/cJob.h"

#include "core/cWorker.h"

cJob::cJob(cWorker* jobWorker, int id, const cString& parameters) : worker(jobWorker)
{
    Parse("Job", id, parameters, false);
}

void cJob::Run()
{
    if (worker) worker->DoJob(this);
}
