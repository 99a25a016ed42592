// Update and details steps that are not built yet: each does nothing, so the sequences
// still walk every step with its banner and pause.
#include "update/updates.h"

void NortonSite_Updation(RunContext&) {}
