#pragma once

// The runtime's start, in one order: the application environment (its folders), then the log
// in the environment's logs folder with the settings' keep-count, then the environment's
// start-up warnings into the log. The environment and the log know nothing of each other;
// this file joins them, and it defines the process-wide accessors of the three
// (YAppEnvironment::oGlobal, YAppEnvironment::oSettings, YLogFile::poGlobal), so that the
// first use of any of them makes what it needs in that order.

class YAppEnvironment;

// Starts the runtime once per process (other threads wait for it); later calls return at
// once. The first log call runs it; the program's start-up calls it first thing.
void YStartRuntime();

// Moves the warnings the environment gathered (folders it could not make) into the process
// log, category "Warning".
void YLogEnvironmentWarnings(YAppEnvironment& oEnvironment);

// Renames the process log for the app: the last "PlexaCore" in its path becomes the app name
// of Configuration.xml, one safe path component; nothing when the app names none.
void YApplyAppNameToLog();
