#pragma once

#include <QString>
#include <QStringList>

// The files a conversion writes before they are complete live beside their
// destination as ".velmo-<writer's process id>-<random>.<extension>.part":
// hidden, and with an extension that no way of adding files accepts, so that
// one left behind by a killed writer is never taken for a source.

// A free temporary name beside the destination for this process.
QString temporaryOutputPathFor(const QString& destination);

// True for a file name (without folder) of that form, also the older form
// ".velmo-<random>.part.<extension>".
bool isTemporaryOutputName(const QString& fileName);

// Removes the temporary files of the folder's top level whose writer no longer
// runs; returns their paths. Those of running writers, this one included, stay.
QStringList removeStaleTemporaryOutputs(const QString& folder);
