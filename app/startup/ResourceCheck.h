// The start-up check of the skin description: the program cannot show any
// window without a usable "Resource.xml", so it stops with a plain message.
#pragma once

inline constexpr const char* kReinstallText = "Please Reinstall Quarvelton";
inline constexpr const char* kRuntimeErrorCaption = "Quarvelton Runtime Error";

// True when "Resource.xml" loads, its root is "Resource" (any case) and it
// has a "ShowAd" element.
bool IsResourceDescriptionUsable();
