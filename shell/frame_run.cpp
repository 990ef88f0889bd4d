#include "shell/frame_run.h"

#include "machine/cpu.h"
#include "machine/hostvars.h"
#include "shell/callbacks.h"
#include "shell/settings.h"

void frame_host_variables(void) {
    const int k = att_on || extracting ? 2 : g_set.strafe_speed + 2;
    g_strafe_speed = k * 1536;
    g_strafe_mul = k * 64;
}

void frame_run(void) {
    frame_host_variables();
    cpu_run_frame();
}
