// Whether the optional tips are wanted: settings ShowTip (the tip before a
// recovery started during a scan) and ShowWarm (the tip after a recovery),
// both on unless the user turned them off in the tip itself.
#pragma once

inline constexpr const char* kShowTipKey = "ShowTip";
inline constexpr const char* kShowWarmKey = "ShowWarm";

bool IsRecoveryTipInScanWanted();
bool IsWarmTipWanted();
