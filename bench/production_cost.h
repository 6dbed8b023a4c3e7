// Production mode's own cost per chip, beyond the run itself: the files hashed
// before and after, the serial image, the mark flushed to disk, the booking
// and the log line flushed.
#pragma once

// Books `chips` writes through the product's ProductionLine in a bench
// folder and prints the figures; false when it could not.
bool ProductionCostBenchmark(int chips);
