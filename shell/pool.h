// The render worker pool: runs a row job (the renderer's HD composition, the
// software presentation's scaling) in equal bands over the calling thread and
// up to seven workers, synchronised only by semaphores. Workers sleep between
// jobs and cost nothing while unused; the pool is set up once and stopped at
// exit.
#pragma once
#include "machine/vdp_render.h"

// Starts min(cores, 8) - 1 workers (none with one core). Done once; later
// calls change nothing. The host calls it with the logical core count on the
// first frame drawn with HD art or presented without a GPU.
void pool_setup(int cores);
// 1 once pool_setup ran.
int pool_ready(void);
// Workers running.
int pool_workers(void);
// Runs job over rows 0..rows-1: band k (0 the caller, k = i + 1 worker i) is
// k * rows / (n + 1) up to (k + 1) * rows / (n + 1). Main thread only.
void pool_run(RowJob job, void* user, int rows);
// Stops and joins every worker; the pool is not set up again.
void pool_stop(void);
