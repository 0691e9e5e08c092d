#pragma once

#include "load/Walk.h"

namespace tessary {

// Reads one HOD file (WalkHOD) with the exports the options ask for written
// beside the walk, each where its chunk stands, so that the log holds their
// lines there. With request.readBefore nothing is read: the exports run over
// that load's model, in its chunks' order, and log their lines alone; the
// outcome is that load's, with the files now written (and a failed export).
LoadOutcome LoadHOD(const LoadRequest& request, const LoadOptions& options, LoadSink& sink);

// True when the exports can run over the model of `outcome` (as readBefore):
// its walk began and was not cancelled, so the model holds what a walk of
// the file reads.
bool CanExportFrom(const LoadOutcome& outcome);

}  // namespace tessary
