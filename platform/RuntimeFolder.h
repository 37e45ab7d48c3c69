#pragma once

#include <QString>

// The folder of the program's sockets (machine control, file-transfer
// server), the user's alone: "$XDG_RUNTIME_DIR/vantrel" when that runtime
// folder is the user's, else "$TMPDIR/vantrel", else "$TMPDIR/vantrel-UID".
// A candidate is taken only as a folder (not a link) owned by the user with
// mode 0700; one that is ours with a wider mode is narrowed, one of another
// user is passed over. Empty when none can be had.
QString PrivateRuntimeFolder();

// Whether folder is a folder of this user, not a link, with mode 0700 (made
// so when it is ours); creates it when missing.
bool MakePrivateFolder(const QString &folder);
