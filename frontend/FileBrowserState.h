#pragma once

#include "frontend/FileBrowserEntry.h"

// The overlay's one file browser. The directory survives closing, so the next dialog opens where the
// last ended.
struct FileBrowserState : FileBrowserFields {};
