#pragma once

struct AppContext;

// Opens the user manual (ctx.sharedFile("vantrel.pdf")) with the desktop's
// handler. When the file is missing, or nothing could be started to show it,
// the user is told where the program looked.
void OpenUserManual(AppContext &ctx);
