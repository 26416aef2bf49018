// Converts a filter in the "name|mask;mask|name|mask" form into Qt's "name (mask mask);;..." form.
#pragma once

#include <QString>

QString qtFileDialogFilter(const QString& barSeparatedPairs);
