#pragma once

#include <QString>

// Moving a finished file into place without ever replacing a file that is
// there already, whoever put it there and whenever.

enum class MoveOutcome { Moved, TargetExists, Failed };

// Renames `from` to `to` in one step unless something exists at `to`. On file
// systems that cannot do that atomically, a hard link and an unlink serve; the
// error text says why a move failed.
MoveOutcome moveWithoutReplacing(const QString& from, const QString& to, QString* error = nullptr);

// Moves `from` to `to`, or, when that is taken, to the first free
// "<to without extension>_<n><extension>". Returns the path the file got, or
// an empty text (with the error) when it could not be moved.
QString moveToFreeName(const QString& from, const QString& to, QString* error = nullptr);
