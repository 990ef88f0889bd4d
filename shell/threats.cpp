#include "shell/threats.h"

ThreatList threats;
