#pragma once

// A progress object for calls whose progress nobody watches.

class YDummyProgress;

// The process-wide do-nothing progress (no parent, never aborts). Lives as long as the
// process.
YDummyProgress* poYNullProgress();
