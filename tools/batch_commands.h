// sulcara-convert's folder runs: --batch and the two certification runs, driving the same engines
// as the window.
#pragma once

#include "convert_options.h"

#include <QString>

namespace sulcara::convert {

// Each returns the exit status: 0 all converted, 1 any failure or a stop.
int runBatch(const Options& options);
int runCertification(const Options& options);

// The progress line drawn on a terminal: files done of the total, files per second and an
// estimate of the time left (once there is a rate to go by).
QString progressLine(int done, int total, double elapsedSeconds);

} // namespace sulcara::convert
