/*
 * Reads each tip's switch; without a stored value the default 1 applies.
 */
#include "app/tips/TipSettings.h"

#include "app/settings/Settings.h"

bool IsRecoveryTipInScanWanted() { return settings::ReadInt(kShowTipKey, 1) == 1; }
bool IsWarmTipWanted() { return settings::ReadInt(kShowWarmKey, 1) == 1; }
